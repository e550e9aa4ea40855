// ProtocolInfoPrefetch: GetProtocolInfo asked of the ConnectionManagers of the devices a
// search finds, ahead of the library, so that the library never waits on a device.
//
// The library handles one device at a time: it looks a device up, asks its
// ConnectionManager for its protocolInfo lists and writes its rows. Asked only then,
// every device would cost the worker a round trip, and a device that answers slowly,
// or not at all, would hold up every device behind it for as long as the time-out. So
// when the search finds a root device, the devices of its tree that are media servers
// or renderers are asked here first, and the search announces the device to the library
// (DeviceAppeared) only once their answers are settled: in hand, failed or timed out
// (Announced's `ready`). When the library then calls GetProtocolInfo on such a service
// of the device it looked up, the answer is taken at once:
//   - an answer is taken as the device gave it when the device took no longer than the
//     calling service's time-out to give it; one that took longer is taken as "did not
//     answer in time", as the service's own call would have ended;
//   - a call that timed out is taken as such when its time-out was no shorter than the
//     calling service's; else the service makes its own call, which may wait longer;
//   - a call still in flight (the library looked the device up before its tree was
//     settled) is joined, and the caller waits no longer than the service's time-out
//     counted from when the call went out, as its own call would have waited;
//   - an answer is used once: a second call of the same service goes to the device.
// The calls take the time-out the library gives the services it calls
// (ActionSession::CallTimeout). Only the search's devices are served (LookupDevice);
// the devices FetchDevice loads (the library's connection checks, which must reach the
// device) never are.
//
// Bounds: trees are started while fewer than Ahead calls are asked for or answers kept,
// at most PerTree devices of a tree are asked (the library asks the others itself),
// Waiting trees wait their turn (beyond, the oldest is announced without being asked),
// and an answer not taken within KeepMicroseconds is dropped. The tree of a device the
// library looked up is taken off the queue (announced, its calls made by the library),
// and its answers are dropped once the library lets go of it.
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
#include "components/controlpoint/ActionSession.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/GObjectRef.h"

class ProtocolInfoPrefetch : public std::enable_shared_from_this<ProtocolInfoPrefetch> {
 public:
  static constexpr size_t Ahead = 32;
  static constexpr size_t PerTree = 32;
  static constexpr size_t Waiting = 32768;
  static constexpr gint64 KeepMicroseconds = 30 * G_USEC_PER_SEC;
  static constexpr const char* Action = "GetProtocolInfo";

  using Deliver = std::function<void(ActionCall::Outcome)>;
  using Ready = std::function<void()>;

  // The calls go through `actions` (the finder's), so releasing the finder aborts them.
  ProtocolInfoPrefetch(ComponentThread* thread, std::shared_ptr<ActionSession> actions);
  ~ProtocolInfoPrefetch();
  ProtocolInfoPrefetch(const ProtocolInfoPrefetch&) = delete;
  ProtocolInfoPrefetch& operator=(const ProtocolInfoPrefetch&) = delete;

  // The search found the root device `root`: `ready` is called once, when the answers
  // of its tree are settled (at once when there is nothing to ask). It is not called
  // once the prefetch is gone.
  void Announced(GUPnPDeviceProxy* root, Ready ready);
  // The library looked up the root device `udn`: it is taken off the queue.
  void LookedUp(const std::string& udn);
  // The library let go of the tree of root device `udn`, or the device left: what was
  // asked for it is dropped.
  void Forget(const std::string& udn);

  // The library calls GetProtocolInfo on the service at `controlUrl` with the time-out
  // `timeoutMilliseconds`. True when the answer is in hand or on its way: `deliver`
  // then gets it once (at once, when the call in flight ends, or as "did not answer
  // in time"). False when the caller is to make its own call.
  bool Take(const std::string& controlUrl, unsigned timeoutMilliseconds, Deliver deliver);

 private:
  struct Tree;
  struct Entry;

  void Pump();
  // The oldest tree waiting its turn, taken off the queue.
  std::shared_ptr<Tree> PopWaiting();
  void Start(const std::shared_ptr<Tree>& tree);
  // The call of one ConnectionManager, sent now or already on its way; null when none
  // is to be waited for (a control URL not usable, or an answer in hand already).
  std::shared_ptr<Entry> StartService(const std::string& rootUdn, GUPnPServiceInfo* service);
  void Completed(const std::shared_ptr<Entry>& entry, ActionCall::Outcome outcome);
  void DropStale();
  static void Settle(const std::shared_ptr<Tree>& tree);
  static ActionCall::Outcome TimedOut();
  static gboolean OnDeadline(gpointer entry);

  ComponentThread* thread_;
  std::shared_ptr<ActionSession> actions_;
  std::deque<std::shared_ptr<Tree>> waiting_;
  // How many times each root UDN is in waiting_.
  std::unordered_map<std::string, size_t> waitingUdns_;
  // Calls asked for and answers kept, by control URL.
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  // Calls in flight that a caller joined (taken out of entries_), until they end or
  // the caller's deadline passes.
  std::map<Entry*, std::shared_ptr<Entry>> joined_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_PROTOCOLINFOPREFETCH_H_
