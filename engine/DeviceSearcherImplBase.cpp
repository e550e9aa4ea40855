#include "engine/DeviceSearcherImplBase.h"

#include "engine/OwnedHandles.h"

DeviceSearcherImplBase::DeviceSearcherImplBase()
    : workerThread(nullptr),
      workerThreadId(0),
      stopEvent(nullptr),
      queueEvent(nullptr),
      host(nullptr),
      dbBusyTimeout(-1),
      dbRetryInterval(100),
      dbRetryCount(0) {}

// The handles are closed by StopWorkerThread, which the concrete engine's destructor
// runs; the members (hostLock, then queue with its items) go by themselves.
DeviceSearcherImplBase::~DeviceSearcherImplBase() {}

void DeviceSearcherImplBase::StartWorkerThread() {
  if (queueEvent == nullptr) queueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (stopEvent == nullptr) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A worker without its stop event could never be told to stop; a later start
  // tries again.
  if (workerThread != nullptr || stopEvent == nullptr) return;
  // Created suspended so that workerThread is stored before the thread can run.
  workerThread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DeviceSearcherImplBase::WorkerThreadProc,
                                              this, CREATE_SUSPENDED, &workerThreadId));
  if (workerThread != nullptr) ResumeThread(workerThread);
}

// Whichever of the three the start could create: a worker is only started with its
// stop event, and one whose queue event is missing ends by itself at its first wait.
void DeviceSearcherImplBase::StopWorkerThread() {
  StopAndJoin(workerThread, stopEvent);
  CloseAndClear(queueEvent);
  DrainQueue();
}

void DeviceSearcherImplBase::DrainQueue() {
  _NotifyEvent discarded;
  while (queue.Pop(discarded)) {
  }
}

void DeviceSearcherImplBase::Post(int32_t kind, const wchar_t* udn) {
  _NotifyEvent item;
  item.kind = kind;
  if (udn != nullptr) item.udn = udn;
  queue.Push(item);
  if (queueEvent != nullptr) SetEvent(queueEvent);
}

unsigned WINAPI DeviceSearcherImplBase::WorkerThreadProc(void* engine) {
  static_cast<DeviceSearcherImplBase*>(engine)->WorkerThreadMain();
  return 0;
}
