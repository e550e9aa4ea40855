/*
 * Ends threads in a fixed order: signal, join, close, so no handle is closed while its thread
 * runs.
 */
#include "engine/OwnedHandles.h"

void StopAndJoin(HANDLE& thread, HANDLE& stopEvent) {
  if (stopEvent != nullptr) SetEvent(stopEvent);
  if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  CloseAndClear(thread);
  CloseAndClear(stopEvent);
}

void CloseAndClear(HANDLE& handle) {
  if (handle == nullptr) return;
  CloseHandle(handle);
  handle = nullptr;
}
