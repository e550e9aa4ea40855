// DeviceSearcherImplBase: the engine's queue, host pointer, worker thread and
// database settings.
//
// All device and database work runs on one worker thread, one queued item at a
// time; other threads only post items (Post) and wake the worker. The concrete
// engine, DeviceSearcherImpl, adds the finder, the maintenance thread and the
// operations the host calls.
#ifndef TEVDS_ENGINE_DEVICESEARCHERIMPLBASE_H_
#define TEVDS_ENGINE_DEVICESEARCHERIMPLBASE_H_

#include <stdint.h>

#include <string>

#include "api/IDeviceSearcherEvent.h"
#include "engine/Diagnostics.h"
#include "engine/MHSecureQueue.h"
#include "engine/initCSLock.h"
#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

class DeviceSearcherImplBase {
 public:
  // One piece of work for the worker.
  struct _NotifyEvent {
    int32_t kind;
    std::wstring udn;  // the device's UDN; empty for a maintenance item
  };
  // The kinds producers post. Any other kind is popped and dropped.
  enum : int32_t {
    NotifyDeviceAdded = 0,      // the finder reported a device; to HandleDeviceArrival
    NotifyDeviceRemoved = 1,    // the finder reported a departure; to HandleDeviceDeparture
    NotifyMaintenance = 2,      // the maintenance timer; to HandleMaintenance
    NotifyConnectionCheck = 4,  // the host asked for a check; to HandleConnectionCheck
  };

  DeviceSearcherImplBase();
  virtual ~DeviceSearcherImplBase();
  DeviceSearcherImplBase(const DeviceSearcherImplBase&) = delete;
  DeviceSearcherImplBase& operator=(const DeviceSearcherImplBase&) = delete;

  // The host's operations, as DeviceSearcher forwards them (DeviceSearcherImpl).
  virtual long StartSearch(_IDeviceSearcherEvent* host) = 0;
  virtual long StopSearch() = 0;
  virtual void PolingDiscovery() = 0;
  // The worker thread's whole life, from its start-up to its shutdown.
  virtual void WorkerThreadMain() = 0;
  // The handlers of the two device items; worker thread only.
  virtual void HandleDeviceArrival(const wchar_t* udn) = 0;
  virtual void HandleDeviceDeparture(const wchar_t* udn) = 0;

  // Creates the queue and stop events if missing, then the worker thread (created
  // suspended, resumed once its handle is stored) if there is none and the stop event
  // exists. What cannot be created stays null; StopWorkerThread undoes the rest.
  void StartWorkerThread();
  // Signals the stop (when the event exists), waits for the worker without limit,
  // closes whichever of the thread and the events exist, and discards what is still
  // queued.
  void StopWorkerThread();
  // Pops and discards every queued item.
  void DrainQueue();
  // Pushes one item (`udn` copied; null is the empty text) and then signals
  // queueEvent when it exists. Safe on any thread.
  void Post(int32_t kind, const wchar_t* udn);

  // The worker thread's entry: runs `engine`'s WorkerThreadMain and returns 0.
  static unsigned WINAPI WorkerThreadProc(void* engine);

  HANDLE workerThread;
  unsigned workerThreadId;
  HANDLE stopEvent;  // manual reset; ends the worker; handed to every ExecSQLEx
  MHSecureQueue<_NotifyEvent> queue;
  HANDLE queueEvent;                                 // auto reset; signalled after each push
  _IDeviceSearcherEvent* host GUARDED_BY(hostLock);  // not owned
  initCSLock hostLock;
  int32_t dbBusyTimeout;    // setting dbto; SetBusyTimeout only when >= 0
  int32_t dbRetryInterval;  // setting dbri; retryInterval of every ExecSQLEx
  int32_t dbRetryCount;     // setting dbrc; retryCount of every ExecSQLEx
  // What this engine's searches say on the diagnostics output; begun by each search.
  Diagnostics diagnostics;
};

#endif  // TEVDS_ENGINE_DEVICESEARCHERIMPLBASE_H_
