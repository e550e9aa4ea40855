#include "engine/OwnedHandles.h"

void JoinAndClose(HANDLE& thread) {
  if (thread == nullptr) return;
  WaitForSingleObject(thread, INFINITE);
  CloseAndClear(thread);
}

void CloseAndClear(HANDLE& handle) {
  if (handle == nullptr) return;
  CloseHandle(handle);
  handle = nullptr;
}
