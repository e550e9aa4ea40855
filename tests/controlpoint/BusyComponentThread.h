// BusyComponentThread: keeps the component thread busy in a job of its own from
// construction until Release (at most five seconds), so that a test can show that
// a call completes without the component thread.
//
//   BusyComponentThread busy;
//   ... calls that must not wait for the component thread ...
//   EXPECT_TRUE(busy.Release()) << "a call waited for the component thread";
#ifndef TEVDS_TESTS_CONTROLPOINT_BUSYCOMPONENTTHREAD_H_
#define TEVDS_TESTS_CONTROLPOINT_BUSYCOMPONENTTHREAD_H_

#include <atomic>
#include <memory>
#include <thread>

#include "components/controlpoint/ComponentThread.h"

class BusyComponentThread {
 public:
  // Returns once the component thread is inside the job.
  BusyComponentThread();
  ~BusyComponentThread();
  BusyComponentThread(const BusyComponentThread&) = delete;
  BusyComponentThread& operator=(const BusyComponentThread&) = delete;

  // Ends the job. True when it was still waiting: the calls made meanwhile did not
  // wait for the component thread (they would have kept it waiting until its five
  // seconds were up).
  bool Release();

 private:
  std::shared_ptr<ComponentThread> thread_;
  std::atomic<bool> released_{false};
  bool releasedInTime_ = false;
  std::thread blocker_;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_BUSYCOMPONENTTHREAD_H_
