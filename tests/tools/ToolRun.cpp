/*
 * Runs the tevds binary as a child process and gathers what it writes, with standard output going
 * to a pipe, a pipe without a reader, /dev/full or a pseudo-terminal. The constructor spawns the
 * child and hands the read ends to a collector thread, which appends to out_ and err_ until both
 * streams end and then reaps the child. mutex_ guards the texts, status_ and ended_ while that
 * thread runs, and changed_ wakes the waiting methods. A start that fails is recorded as a test
 * failure and sets ended_, so later waits return at once.
 */
#include "tests/tools/ToolRun.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/peers/PrivateNetwork.h"

extern char** environ;

namespace {

// The variables of the child: this process's, changed by `changes`.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    // Splits at the first "=", so a value may itself contain one: "A=b=c" gives A the value "b=c".
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  // Replaces an inherited value, but is set before `changes` is applied, so a test can still
  // choose its own file.
  variables["TEVDS_REGISTRY_FILE"] = "/nonexistent/tevds-test-registry.reg";
  // In a sanitizer build: GLib and GUPnP have no frame pointers, so only the slow
  // unwinder gives the full allocation stacks that tests/lsan.supp matches on.
  // The list of suppressions used would end up in the standard error under test.
  std::string& asan = variables["ASAN_OPTIONS"];
  // Options already present are kept and joined with a colon, since the variable holds a
  // colon-separated list.
  asan += (asan.empty() ? "" : ":") + std::string("fast_unwind_on_malloc=0");
  std::string& lsan = variables["LSAN_OPTIONS"];
  lsan += (lsan.empty() ? "" : ":") + std::string("print_suppressions=0");
  for (const auto& change : changes) {
    // An empty value removes the variable, so a test cannot pass one that is set but empty.
    if (change.second.empty()) {
      variables.erase(change.first);
    } else {
      variables[change.first] = change.second;
    }
  }
  std::vector<std::string> entries;
  for (const auto& variable : variables) entries.push_back(variable.first + "=" + variable.second);
  return entries;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged while they are
// used. The null at the end is how posix_spawn finds the end of argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ToolRun::ToolRun(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& environment, Output output) {
  try {
    PrivateNetwork::Require();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "refusing to run tevds: " << error.what();
    ended_ = true;
    return;
  }
  int out[2];
  int err[2];
  if (!OpenOutput(output, &out[0], &out[1])) {
    ended_ = true;
    return;
  }
  // Close-on-exec keeps these descriptors out of every spawned child, which gets only the dup2
  // copies. A write end inherited by another child would keep the stream from ending.
  if (pipe2(err, O_CLOEXEC) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    if (out[0] >= 0) close(out[0]);
    close(out[1]);
    ended_ = true;
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv = {TEVDS_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = ChildEnvironment(environment);
  const int spawned = posix_spawn(&child_, TEVDS_TOOL, &actions, nullptr, Pointers(argv).data(),
                                  Pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or Collect would never see the end of the streams.
  close(out[1]);
  close(err[1]);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << TEVDS_TOOL << ": " << strerror(spawned);
    if (out[0] >= 0) close(out[0]);
    close(err[0]);
    // Signal and the destructor require a pid above 0; kill() with -1 would reach every process it
    // may signal.
    child_ = -1;
    ended_ = true;
    return;
  }
  // From here on the collector thread owns both read ends and closes them.
  collector_ = std::thread(&ToolRun::Collect, this, out[0], err[0]);
}

ToolRun::~ToolRun() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_ && child_ > 0) kill(child_, SIGKILL);
  }
  // Joined outside the lock, because Collect needs mutex_ to finish. The wake pipe is closed only
  // afterwards, as Collect polls it until then.
  if (collector_.joinable()) collector_.join();
  for (int end : wake_) {
    if (end >= 0) close(end);
  }
}

void ToolRun::CloseOutput() {
  // Only wakes Collect, which closes the read end itself, so the output may still be open for a
  // moment after this returns.
  const char wake = 0;
  if (wake_[1] >= 0 && write(wake_[1], &wake, 1) != 1) ADD_FAILURE() << "cannot close the output";
}

int ToolRun::Wait(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // After the limit the child is killed, and the second wait lets Collect reap it and gather the
  // remaining output for the message. The -1 returned differs from any status Collect stores.
  if (!changed_.wait_for(lock, limit, [this] { return ended_; })) {
    kill(child_, SIGKILL);
    changed_.wait(lock, [this] { return ended_; });
    ADD_FAILURE() << "tevds did not end within " << limit.count() << " ms; output:\n"
                  << out_ << err_;
    return -1;
  }
  return status_;
}

bool ToolRun::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The whole output so far is searched, so text printed before the call counts. The child's end
  // also stops the wait, hence the second search for the result.
  return changed_.wait_for(lock, limit, [&] {
    return out_.find(text) != std::string::npos || ended_;
  }) && out_.find(text) != std::string::npos;
}

bool ToolRun::WaitForError(const std::string& text, size_t count, std::chrono::milliseconds limit) {
  // Reads err_, so it may run only with mutex_ held. Overlapping matches count separately.
  auto found = [&] {
    size_t times = 0;
    for (size_t at = err_.find(text); at != std::string::npos; at = err_.find(text, at + 1)) {
      ++times;
    }
    return times >= count;
  };
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return found() || ended_; }) && found();
}

void ToolRun::Signal(int signal) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ended_ && child_ > 0) kill(child_, signal);
}

std::string ToolRun::Out() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string ToolRun::Err() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

std::string ToolRun::Both() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reads the fields directly: calling Out() and Err() here would lock mutex_ a second time.
  return "stdout:\n" + out_ + "stderr:\n" + err_;
}

std::string ToolRun::CommandLine(const std::vector<std::string>& args) {
  std::string line = "tevds";
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// On success the caller owns the descriptors, and a reader of -1 means there is nothing to read;
// on failure none is left open.
bool ToolRun::OpenOutput(Output output, int* reader, int* writer) {
  if (output == kFull) {
    *reader = -1;
    *writer = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (*writer < 0) ADD_FAILURE() << "/dev/full: " << strerror(errno);
    return *writer >= 0;
  }
  if (output == kPipe || output == kClosed) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << strerror(errno);
      return false;
    }
    // Closed before the child starts: closed after it, a child quick to write and
    // end could still find a reader and succeed.
    if (output == kClosed) {
      close(ends[0]);
      ends[0] = -1;
    }
    *reader = ends[0];
    *writer = ends[1];
    return true;
  }
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    ADD_FAILURE() << "pseudo-terminal: " << strerror(errno);
    close(master);
    return false;
  }
  // Raw: the output arrives as written, without newline translation.
  struct termios mode;
  if (tcgetattr(slave, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  *reader = master;
  *writer = slave;
  return true;
}

// Reads both pipes to their end, then waits for the child's end. It is reaped under
// the lock, together with setting ended_, so that kill() never reaches a pid that
// has been reaped (and might be reused).
void ToolRun::Collect(int out, int err) {
  struct pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  // Counts the streams still to be read, without the wake pipe: 2 for a pipe or terminal, 1 when
  // `out` is -1, an entry poll() ignores.
  int open = (out >= 0 ? 1 : 0) + 1;
  while (open > 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) {
      char wake;
      // Handled before the reads, so the loop below skips the closed entry although its revents
      // may still be set.
      if (read(fds[2].fd, &wake, 1) == 1 && fds[0].fd >= 0) {
        close(fds[0].fd);
        fds[0].fd = -1;
        --open;
      }
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, as a hang-up may come without POLLIN and must still be noticed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
      // A pipe ends with 0, but on Linux a pseudo-terminal whose other side has closed gives an
      // error, so both count as the end.
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(got));
      changed_.notify_all();
    }
  }
  siginfo_t info;
  for (;;) {
    // WNOWAIT leaves the ended child unreaped, so this wait can go on without the lock while
    // Signal and Wait can still send signals to a valid pid.
    if (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT) == 0 || errno != EINTR) {
      break;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  int status = 0;
  waitpid(child_, &status, 0);
  // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended_ = true;
  changed_.notify_all();
}
