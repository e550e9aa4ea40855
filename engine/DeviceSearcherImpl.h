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
//
// One engine object, its members defined by subsystem; so engine/ includes the
// headers of upnp/ and tracking/ and they include this one, and no other folder's
// code defines a member:
//   engine/DeviceSearcherImpl.cpp   construction, the host's operations, the sink
//                                   reports, the owners' count
//   engine/WorkerLoop.cpp           WorkerThreadMain and its steps, the routing
//   engine/MaintenanceThread.cpp    the maintenance thread
//   engine/DeviceSearcherImplBase.cpp  the queue, the worker thread (the base)
//   upnp/FinderSetup.cpp            CreateDeviceFinder, ReleaseDeviceFinder and their
//                                   steps
//   tracking/DeviceArrival.cpp      HandleDeviceArrival
//   tracking/DeviceDeparture.cpp    HandleDeviceDeparture
//   tracking/ConnectionCheck.cpp    HandleConnectionCheck
//   tracking/Maintenance.cpp        HandleMaintenance
#ifndef TEVDS_ENGINE_DEVICESEARCHERIMPL_H_
#define TEVDS_ENGINE_DEVICESEARCHERIMPL_H_

#include <atomic>

#include "engine/DeviceSearcherImplBase.h"
#include "engine/initCSLock.h"
#include "platform/ThreadSafety.h"
#include "upnp/IDeviceFindEventListenerOwner.h"
#include "upnp/UPnPCPLib.h"

class DeviceFindEventListener;

class DeviceSearcherImpl : public DeviceSearcherImplBase, public IDeviceFindEventListenerOwner {
 public:
  DeviceSearcherImpl();
  // Stops a running search first, as StopSearch does.
  ~DeviceSearcherImpl() override;

  // The host's operations; what they do and return is DeviceSearcher's
  // (api/DeviceSearcher.h). Host threads.
  long StartSearch(_IDeviceSearcherEvent* host) override;
  long StopSearch() override;
  void PolingDiscovery() override;
  // Joins the multithreaded COM apartment, reads the database settings, marks every
  // stored device but server_id 1 absent, creates the finder and begins its search
  // for upnp:rootdevice, starts the maintenance thread, and handles the queued items
  // in order until the stop. A finder that cannot be created, a search that cannot
  // begin, a failed wait or running out of memory outside a handler ends it early.
  // Then stops the maintenance thread, ends the search, releases the finder and
  // leaves the apartment; items still queued are left to StopSearch.
  void WorkerThreadMain() override;
  // Records a device tree the finder reported (tracking/DeviceArrival.h).
  void HandleDeviceArrival(const wchar_t* udn) override;
  // Marks the rows of a departed root device absent (tracking/DeviceDeparture.h).
  void HandleDeviceDeparture(const wchar_t* udn) override;

  // Creates (or reuses) and configures the finder, connects a new event sink and
  // hands the identity headers over. False on failure, with finder and eventSink
  // released and null. Throws std::bad_alloc when memory runs out while the headers
  // are built; finder and eventSink are then held, for ReleaseDeviceFinder. Worker
  // thread only, inside its COM apartment.
  virtual bool CreateDeviceFinder();
  // Disconnects and drops the sink, then drops the finder. Safe when either is null.
  virtual void ReleaseDeviceFinder();

  // 0 when a check of `udn` was queued; 1 when no search is started, `udn` is null
  // or memory ran out (nothing is queued then).
  long CheckDeviceConnection(const wchar_t* udn);
  // Expires absent rows older than the retention time (tracking/Maintenance.h).
  void HandleMaintenance();
  // Reloads the recorded device `udn` and stores the outcome
  // (tracking/ConnectionCheck.h). 0 when an outcome was stored and reported; 1 when
  // there was none.
  long HandleConnectionCheck(const wchar_t* udn);
  // Creates maintenanceStopEvent if missing, then the maintenance thread (created
  // suspended, resumed once its handle is stored) if there is none and the stop event
  // exists. Worker thread.
  void StartMaintenanceThread();
  // Posts a maintenance item at once and then once per interval (setting dri, read
  // before every wait; 24 hours when absent, never less than 10 ms) until
  // maintenanceStopEvent is signalled or the wait fails.
  void MaintenanceThreadMain();
  // Queues a maintenance item and wakes the worker. Any thread.
  void PostMaintenance();
  // The maintenance thread's entry: runs `engine`'s MaintenanceThreadMain, returns 0.
  static unsigned WINAPI MaintenanceThreadProc(void* engine);

  // Event sink reports (component threads): appeared and disappeared devices are
  // queued; the other two events are ignored.
  long OnFinderNotice() override;
  long OnDeviceAppeared(const wchar_t* udn) override;
  long OnDeviceDisappeared(const wchar_t* udn) override;
  long OnFinderReport(LONG first, LONG second) override;

  // Owners of this engine (DeviceSearcher objects). A new engine has one; the
  // release of the last deletes it. Any thread.
  void AddReference();
  void ReleaseReference();

  // One counted reference; see finderLock. Not GUARDED_BY it: the worker, its one
  // writer, reads it without the lock.
  ICpFinder* finder;
  bool started GUARDED_BY(startLock);  // from StartSearch to StopSearch
  initCSLock startLock;
  DeviceFindEventListener* eventSink;  // one counted reference
  HANDLE maintenanceThread;
  unsigned maintenanceThreadId;
  HANDLE maintenanceStopEvent;  // manual reset; ends the maintenance thread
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

  std::atomic<long> references_;
};

#endif  // TEVDS_ENGINE_DEVICESEARCHERIMPL_H_
