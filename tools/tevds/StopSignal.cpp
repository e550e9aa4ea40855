#include "tools/tevds/StopSignal.h"

#include <pthread.h>
#include <unistd.h>

StopSignal::StopSignal(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  waiter_ = std::thread(&StopSignal::WaitForSignals, this);
}

// The waiting thread is woken by a signal sent to it alone; closing_ tells it that
// this one is no request to stop.
StopSignal::~StopSignal() {
  closing_ = true;
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignal::WaitForSignals() {
  int received = 0;
  for (int count = 0;; ++count) {
    if (sigwait(&signals_, &received) != 0 || closing_) return;
    if (count == 0) {
      onStop_(received);
      continue;
    }
    static const char Message[] = "\ntevds: stopping at once\n";
    const ssize_t written = write(STDERR_FILENO, Message, sizeof(Message) - 1);
    static_cast<void>(written);
    _exit(128 + received);
  }
}
