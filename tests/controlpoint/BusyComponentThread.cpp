/*
 * The constructor starts a job that polls released_ up to 500 times, 10 ms apart, and Release ends
 * it.
 */
#include "tests/controlpoint/BusyComponentThread.h"

#include <chrono>
#include <future>

BusyComponentThread::BusyComponentThread() : thread_(ComponentThread::Acquire()) {
  std::promise<void> inside;
  std::future<void> entered = inside.get_future();
  blocker_ = std::thread([this, &inside] {
    thread_->Run([this, &inside] {
      inside.set_value();
      for (int wait = 0; wait < 500 && !released_; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      releasedInTime_ = released_;
    });
  });
  entered.wait();
}

BusyComponentThread::~BusyComponentThread() { Release(); }

bool BusyComponentThread::Release() {
  released_ = true;
  // A second call, such as the destructor's, finds nothing to join and returns the stored result.
  if (blocker_.joinable()) blocker_.join();
  return releasedInTime_;
}
