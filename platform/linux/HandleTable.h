// HandleTable: the process-wide table of kernel-object handles, with the one lock
// that guards it and every kernel object's state, and the condition that waiters
// sleep on.
//
// Handle values are reused as on Windows: the value of the handle closed last is the
// next one handed out, so a stale handle may reach an unrelated object, exactly as
// it would there. The table holds one reference to each object; whoever waits on an
// object or runs a thread holds another, so closing a handle never destroys an
// object in use.
#ifndef TEVDS_PLATFORM_LINUX_HANDLETABLE_H_
#define TEVDS_PLATFORM_LINUX_HANDLETABLE_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/KernelObject.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class HandleTable {
 public:
  typedef std::chrono::steady_clock Clock;

  // The table of the process. It is never destroyed, so that threads still running
  // at exit never find it gone.
  static HandleTable& Instance();

  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  std::mutex& Lock() { return mutex_; }
  // Wakes every waiter to look at its objects again; called after any signal.
  void NotifyAll() { changed_.notify_all(); }
  // Sleeps, releasing `lock` (which holds Lock()), until NotifyAll or until
  // `deadline` when `bounded`; may wake early. False once the deadline has passed.
  bool Sleep(std::unique_lock<std::mutex>* lock, bool bounded, Clock::time_point deadline);

  // The members below need Lock() held.

  // Enters `object` and returns its new handle: the value closed last, or a fresh one.
  HANDLE Add(std::shared_ptr<KernelObject> object);
  // The object of `handle`; empty for a null, closed or unknown handle.
  std::shared_ptr<KernelObject> Find(HANDLE handle) const;
  // Removes `handle` and returns its object (empty when there was none), which the
  // caller should drop after releasing the lock.
  std::shared_ptr<KernelObject> Remove(HANDLE handle);

 private:
  HandleTable() = default;

  std::mutex mutex_;
  std::condition_variable changed_;
  uintptr_t lastHandle_ = 0;
  // Closed values, the one closed last at the back.
  std::vector<uintptr_t> freeHandles_;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_HANDLETABLE_H_
