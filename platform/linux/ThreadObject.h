// ThreadObject: the kernel object behind a thread started by _beginthreadex. It is
// signalled once the thread's function has returned; until its suspend count is 0
// the thread waits before calling the function. Members other than the
// constructor and Run need the kernel lock (see KernelObject).
#ifndef TEVDS_PLATFORM_LINUX_THREADOBJECT_H_
#define TEVDS_PLATFORM_LINUX_THREADOBJECT_H_

#include <memory>

#include "platform/Platform.h"
#include "platform/linux/KernelObject.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class ThreadObject final : public KernelObject {
 public:
  typedef unsigned(WINAPI* StartRoutine)(void*);

  ThreadObject(StartRoutine start, void* argument, DWORD suspendCount, DWORD id)
      : start_(start), argument_(argument), id_(id), suspendCount_(suspendCount) {}

  bool IsSignalled() const override { return ended_; }

  DWORD Id() const { return id_; }
  // Decrements a suspend count above 0 and returns the count it had.
  DWORD Resume();

  // The body of the new thread: takes its id, waits while suspended, runs the
  // function, then signals the object. `self` keeps the object alive while the
  // thread runs, whether or not its handle is still open. Takes the kernel lock.
  static void Run(std::shared_ptr<ThreadObject> self);

 private:
  const StartRoutine start_;
  void* const argument_;
  const DWORD id_;
  DWORD suspendCount_;
  bool ended_ = false;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_THREADOBJECT_H_
