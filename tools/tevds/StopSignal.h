// StopSignal: turns SIGINT, SIGTERM and SIGHUP into a clean stop of the tool.
//
// The constructor blocks the three signals in the calling thread and starts a thread
// that waits for them. Threads started afterwards (the library's worker, the
// control point's threads) inherit the blocked mask, so a signal always reaches the
// waiting thread. The first signal calls `onStop` there; a second one ends the
// process at once with exit status 128 + signal, for a stop that takes too long.
// Construct it on the main thread before any other thread is started; the
// destructor ends the waiting thread and restores the calling thread's mask.
#ifndef TEVDS_TOOLS_TEVDS_STOPSIGNAL_H_
#define TEVDS_TOOLS_TEVDS_STOPSIGNAL_H_

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class StopSignal {
 public:
  explicit StopSignal(std::function<void(int)> onStop);
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

 private:
  void WaitForSignals();

  std::function<void(int)> onStop_;
  sigset_t signals_;
  sigset_t previousMask_;
  std::atomic<bool> closing_{false};
  std::thread waiter_;
};

#endif  // TEVDS_TOOLS_TEVDS_STOPSIGNAL_H_
