// Mutex, MutexLock and ConditionVariable: the locks of the components and the tool,
// a std::mutex and its condition variable that clang's thread-safety analysis knows
// (platform/ThreadSafety.h), as the library's initCSLock and CSLock are.
//
// A member GUARDED_BY a Mutex is used only inside a MutexLock of it; a function that
// needs the Mutex held says REQUIRES, one that takes it itself EXCLUDES. The Mutex is
// not recursive. ConditionVariable's waits name the Mutex they release meanwhile,
// which the caller must hold, so that the analysis checks that too:
//   MutexLock hold(&lock_);
//   while (queue_.empty()) changed_.Wait(&lock_);
#ifndef TEVDS_PLATFORM_MUTEX_H_
#define TEVDS_PLATFORM_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ThreadSafety.h"

class CAPABILITY("mutex") Mutex {
 public:
  // Constant-initialized where std::mutex is (Linux), so that a Mutex at namespace
  // scope there is ready before any constructor of another file runs.
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class ConditionVariable;

  std::mutex mutex_;
};

// Holds a Mutex from construction to destruction, on every way out of the span.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

class ConditionVariable {
 public:
  ConditionVariable() = default;
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  // Releases `mutex` until notified (or woken spuriously: callers wait in a loop that
  // tests what they wait for), and holds it again before returning.
  void Wait(Mutex* mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> held(mutex->mutex_, std::adopt_lock);
    condition_.wait(held);
    held.release();
  }
  // Wait until `deadline` at the latest; false when it passed.
  template <typename Clock, typename Duration>
  bool WaitUntil(Mutex* mutex, const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mutex) {
    std::unique_lock<std::mutex> held(mutex->mutex_, std::adopt_lock);
    const std::cv_status status = condition_.wait_until(held, deadline);
    held.release();
    return status == std::cv_status::no_timeout;
  }

  void NotifyAll() noexcept { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

#endif  // TEVDS_PLATFORM_MUTEX_H_
