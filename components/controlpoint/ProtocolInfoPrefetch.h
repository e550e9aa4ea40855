// ProtocolInfoPrefetch: GetProtocolInfo asked of the ConnectionManagers of the devices a
// search announces, ahead of the library, so that a device's SOAP round trip
// overlaps the recording of the devices announced before it.
//
// The library handles one device at a time: it looks a device up, asks its
// ConnectionManager for its protocolInfo lists and writes its rows. Asked only then,
// every device costs the worker a whole round trip, during which it records nothing.
// So when the search announces a root device (DeviceAppeared), the devices of its
// tree that are media servers or renderers are queued here, and the calls of the
// first few are sent at once; when the library then calls GetProtocolInfo on such a
// service of the device it looked up, the answer is already in hand, or on its way:
//   - an answer is used when it came no longer ago than the calling service's
//     time-out and the device took no longer than that time-out to give it; else the
//     service makes its own call;
//   - a call still in flight is joined, and the caller waits no longer than the
//     service's time-out counted from when the call went out (as its own call would
//     have waited);
//   - an answer is used once: a second call of the same service goes to the device.
// Only the search's devices are served (LookupDevice); the devices FetchDevice loads
// (the library's connection checks, which must reach the device) never are.
//
// Bounds: at most Ahead calls asked for or answers kept at once, at most
// PerTree services per device tree, Waiting trees waiting their turn (the oldest
// dropped beyond), and an answer not taken within KeepMicroseconds is dropped. The
// tree of a device the library looked up is taken off the queue (its own calls go
// out at once), and its answers are dropped once the library lets go of it.
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_PROTOCOLINFOPREFETCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_PROTOCOLINFOPREFETCH_H_

#include <libgupnp/gupnp.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "components/controlpoint/ActionCall.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/OperationGroup.h"

class ProtocolInfoPrefetch : public std::enable_shared_from_this<ProtocolInfoPrefetch> {
 public:
  static constexpr size_t Ahead = 32;
  static constexpr size_t PerTree = 8;
  static constexpr size_t Waiting = 32768;
  static constexpr unsigned CallTimeoutMilliseconds = 10000;
  static constexpr gint64 KeepMicroseconds = 30 * G_USEC_PER_SEC;
  static constexpr const char* Action = "GetProtocolInfo";

  using Deliver = std::function<void(ActionCall::Outcome)>;

  // The calls belong to `operations` (the finder's), so releasing the finder aborts them.
  ProtocolInfoPrefetch(ComponentThread* thread, std::shared_ptr<OperationGroup> operations);
  ~ProtocolInfoPrefetch();
  ProtocolInfoPrefetch(const ProtocolInfoPrefetch&) = delete;
  ProtocolInfoPrefetch& operator=(const ProtocolInfoPrefetch&) = delete;

  // The search announced the root device `root`.
  void Announced(GUPnPDeviceProxy* root);
  // The library looked up the root device `udn`: it is taken off the queue.
  void LookedUp(const std::string& udn);
  // The library let go of the tree of root device `udn`, or the device left: what was
  // asked for it is dropped.
  void Forget(const std::string& udn);

  // The library calls GetProtocolInfo on the service at `controlUrl` with the time-out
  // `timeoutMilliseconds`. True when the answer is in hand or on its way: `deliver`
  // then gets it once (at once, when the call in flight ends, or as "did not answer
  // in time"), and it passes to the caller with its reference. False when the caller
  // is to make its own call.
  bool Take(const std::string& controlUrl, unsigned timeoutMilliseconds, Deliver deliver);

 private:
  struct Entry;

  void Pump();
  // The oldest tree waiting its turn, taken off the queue.
  GObjectRef<GUPnPDeviceProxy> PopWaiting();
  void Start(GUPnPDeviceInfo* root);
  // Sends the call of one ConnectionManager; false when none goes out (a control URL
  // not usable, or asked for already).
  bool StartService(const std::string& rootUdn, GUPnPServiceInfo* service);
  void Completed(const std::shared_ptr<Entry>& entry, ActionCall::Outcome outcome);
  void DropStale();
  static gboolean OnDeadline(gpointer entry);
  static void Release(ActionCall::Outcome& outcome);

  ComponentThread* thread_;
  std::shared_ptr<OperationGroup> operations_;
  std::deque<GObjectRef<GUPnPDeviceProxy>> waiting_;
  // How many times each root UDN is in waiting_.
  std::unordered_map<std::string, size_t> waitingUdns_;
  // Calls asked for and answers kept, by control URL.
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  // Calls in flight that a caller joined (taken out of entries_), until they end or
  // the caller's deadline passes.
  std::map<Entry*, std::shared_ptr<Entry>> joined_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_PROTOCOLINFOPREFETCH_H_
