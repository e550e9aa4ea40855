/*
 * Numbers threads from a process-wide counter, starting at 1, and keeps each thread's number in
 * thread-local storage, where 0 means none yet.
 */
#include "platform/linux/CurrentThread.h"

#include <atomic>

namespace tevds_platform {

namespace {
std::atomic<DWORD> lastThreadId{0};
thread_local DWORD currentThreadId = 0;
}  // namespace

DWORD NewThreadId() { return lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1; }

void SetCurrentThreadId(DWORD id) { currentThreadId = id; }

DWORD CurrentThreadId() {
  if (currentThreadId == 0) currentThreadId = NewThreadId();
  return currentThreadId;
}

}  // namespace tevds_platform
