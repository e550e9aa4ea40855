#include "platform/linux/ThreadObject.h"

#include "platform/linux/CurrentThread.h"
#include "platform/linux/HandleTable.h"
#include "platform/linux/ThreadErrorInfo.h"

namespace tevds_platform {

DWORD ThreadObject::Resume() {
  const DWORD previous = suspendCount_;
  if (suspendCount_ > 0) --suspendCount_;
  return previous;
}

void ThreadObject::Run(std::shared_ptr<ThreadObject> self) {
  SetCurrentThreadId(self->id_);
  HandleTable& table = HandleTable::Instance();
  {
    std::unique_lock<std::mutex> lock(table.Lock());
    while (self->suspendCount_ > 0) table.Sleep(&lock, false, HandleTable::Clock::time_point());
  }
  self->start_(self->argument_);
  // On Windows the thread's per-thread state is gone by the time its handle is
  // signalled; a waiter may rely on the error object having been released.
  ReleaseThreadErrorInfo();
  std::lock_guard<std::mutex> lock(table.Lock());
  self->ended_ = true;
  table.NotifyAll();
}

}  // namespace tevds_platform
