/*
 * Measures a GLib main-loop thread from outside: a substituted poll function counts its turns, and
 * the thread's stat file in /proc gives its CPU time.
 */
#include "bench/host/ComponentLoad.h"

#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

// Global because GLib passes a poll function no user data; constructing another ComponentLoad
// restarts it.
std::atomic<unsigned long> turns{0};

gint CountingPoll(GPollFD* fds, guint count, gint timeout) {
  turns.fetch_add(1, std::memory_order_relaxed);
  return g_poll(fds, count, timeout);
}

}  // namespace

ComponentLoad::ComponentLoad() : thread_(ComponentThread::Acquire()) {
  if (!thread_) return;
  // gettid identifies its caller, so it has to run on the measured thread.
  threadId_ = thread_->Run([] { return static_cast<pid_t>(syscall(SYS_gettid)); });
  turns = 0;
  g_main_context_set_poll_func(thread_->Context(), CountingPoll);
}

ComponentLoad::~ComponentLoad() {
  // A null function restores GLib's own poll.
  if (thread_) g_main_context_set_poll_func(thread_->Context(), nullptr);
}

unsigned long ComponentLoad::Turns() { return turns.load(); }

double ComponentLoad::CpuMilliseconds() const {
  // Without a thread the id stays 0, no such task exists, and the result is 0.
  const std::string path = "/proc/self/task/" + std::to_string(threadId_) + "/stat";
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  char line[1024] = "";
  const bool read = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  // The fields after the command's closing parenthesis: state is the third, utime
  // and stime the fourteenth and fifteenth.
  const char* rest = read ? strrchr(line, ')') : nullptr;
  unsigned long user = 0;
  unsigned long system = 0;
  if (rest == nullptr || sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                &user, &system) != 2) {
    return 0;
  }
  // At 100 ticks per second, 30 user and 12 system ticks give 420 ms.
  return 1000.0 * static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
