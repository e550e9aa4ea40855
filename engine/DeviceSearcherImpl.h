// DeviceSearcherImpl: the engine behind DeviceSearcher.
//
// Owns the device finder and its event sink, the maintenance thread, and the
// routing of queued work to the device-tracking handlers. The host's operations
// (StartSearch, StopSearch, PolingDiscovery, CheckDeviceConnection) are serialised
// by startLock; StopSearch holds it until the worker has ended.
//
// The engine is shared by every DeviceSearcher copied from the one that created it:
// AddReference and ReleaseReference count those owners, and the last release
// deletes the engine (which first stops a running search).
#ifndef TEVDS_ENGINE_DEVICESEARCHERIMPL_H_
#define TEVDS_ENGINE_DEVICESEARCHERIMPL_H_

#include <atomic>

#include "engine/DeviceSearcherImplBase.h"
#include "engine/initCSLock.h"
#include "upnp/IDeviceFindEventListenerOwner.h"
#include "upnp/UPnPCPLib.h"

class DeviceFindEventListener;

class DeviceSearcherImpl : public DeviceSearcherImplBase, public IDeviceFindEventListenerOwner {
 public:
  DeviceSearcherImpl();
  // Stops a running search first, as StopSearch does.
  ~DeviceSearcherImpl() override;

  long StartSearch(_IDeviceSearcherEvent* host) override;
  long StopSearch() override;
  void PolingDiscovery() override;
  void WorkerThreadMain() override;
  void HandleDeviceArrival(const wchar_t* udn) override;
  void HandleDeviceDeparture(const wchar_t* udn) override;

  // Creates (or reuses) and configures the finder, connects a new event sink and
  // hands the identity headers over. False on failure, with finder and eventSink
  // released and null. Throws std::bad_alloc when memory runs out while the headers
  // are built; finder and eventSink are then held, for ReleaseDeviceFinder. Worker
  // thread only, inside its COM apartment.
  virtual bool CreateDeviceFinder();
  // Disconnects and drops the sink, then drops the finder. Safe when either is null.
  virtual void ReleaseDeviceFinder();

  // 0 when a check of `udn` was queued; 1 when no search is started or `udn` is null.
  long CheckDeviceConnection(const wchar_t* udn);
  void HandleMaintenance();
  long HandleConnectionCheck(const wchar_t* udn);
  void StartMaintenanceThread();
  void MaintenanceThreadMain();
  void PostMaintenance();
  static unsigned WINAPI MaintenanceThreadProc(void* engine);

  // Event sink reports (component threads): appeared and disappeared devices are
  // queued; the other two events are ignored.
  long OnFinderNotice() override;
  long OnDeviceAppeared(const wchar_t* udn) override;
  long OnDeviceDisappeared(const wchar_t* udn) override;
  long OnFinderReport(LONG first, LONG second) override;

  // Owners of this engine (DeviceSearcher objects). A new engine has one.
  void AddReference();
  void ReleaseReference();

  ICpFinder* finder;  // one counted reference; guarded by finderLock
  bool started;
  initCSLock startLock;
  DeviceFindEventListener* eventSink;  // one counted reference
  HANDLE maintenanceThread;
  unsigned maintenanceThreadId;
  HANDLE maintenanceStopEvent;
  // Guards `finder` between the worker, which creates and releases it, and
  // PolingDiscovery on a host thread. Never held while calling the host.
  initCSLock finderLock;

 protected:
  // The worker reaches the two non-virtual handlers through these, which only
  // forward, so that a test can see where each kind of item is routed.
  virtual void RouteMaintenance();
  virtual void RouteConnectionCheck(const wchar_t* udn);

 private:
  // Worker steps.
  bool RunQueuedItems();
  void RouteNotifyEvent(const _NotifyEvent& item);
  void ShutDownWorker(HRESULT comResult);
  // Finder set-up steps (worker thread).
  bool ConnectEventSink();
  void DisconnectEventSink();
  void DropFinder();
  void DropEventSink();

  std::atomic<long> references;
};

#endif  // TEVDS_ENGINE_DEVICESEARCHERIMPL_H_
