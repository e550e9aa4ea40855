// MHSecureQueue<T>: an unbounded first-in-first-out queue guarded by its own lock.
//
// Producers on any thread Push; the worker Pops. The queue never merges, reorders
// or drops items and signals nothing: waking the consumer is the producer's job.
// The lock is held only while an item is copied in or out.
#ifndef TEVDS_ENGINE_MHSECUREQUEUE_H_
#define TEVDS_ENGINE_MHSECUREQUEUE_H_

#include <deque>
#include <utility>

#include "engine/CSLock.h"
#include "engine/initCSLock.h"
#include "platform/ThreadSafety.h"

template <typename T>
class MHSecureQueue {
 public:
  MHSecureQueue() = default;
  virtual ~MHSecureQueue() = default;
  MHSecureQueue(const MHSecureQueue&) = delete;
  MHSecureQueue& operator=(const MHSecureQueue&) = delete;

  // Appends a copy of `item` at the back.
  void Push(T item) {
    CSLock hold(&lock_);
    items_.push_back(item);
  }

  // Moves the front item into `out` and returns true; returns false and leaves
  // `out` unchanged when the queue is empty. Moving allocates nothing, so a pop (and
  // so a stop, which discards what is queued) never runs out of memory.
  bool Pop(T& out) {
    CSLock hold(&lock_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    return true;
  }

 private:
  initCSLock lock_;
  std::deque<T> items_ GUARDED_BY(lock_);
};

#endif  // TEVDS_ENGINE_MHSECUREQUEUE_H_
