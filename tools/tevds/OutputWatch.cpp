#include "tools/tevds/OutputWatch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

OutputWatch::OutputWatch(int file, std::function<void()> onClosed)
    : file_(file), onClosed_(std::move(onClosed)) {
  if (pipe2(wake_, O_CLOEXEC) != 0) return;
  watcher_ = std::thread(&OutputWatch::Watch, this);
}

OutputWatch::~OutputWatch() {
  if (watcher_.joinable()) {
    const char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  for (int end : wake_) {
    if (end >= 0) close(end);
  }
}

// With no events asked for, poll() reports only what it always reports: POLLERR
// (a pipe whose reader is gone), POLLHUP (a hung-up terminal or socket), POLLNVAL.
void OutputWatch::Watch() {
  struct pollfd fds[2] = {{file_, 0, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      onClosed_();
      return;
    }
    if (fds[0].revents != 0) return;
  }
}
