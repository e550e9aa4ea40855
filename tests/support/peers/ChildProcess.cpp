/*
 * Runs a program in a process group of its own, exchanges lines with it over pipes, and ends the
 * group with it. The constructor forks, the child sets up its descriptors and calls exec, and a
 * close-on-exec pipe tells the parent whether that worked. Afterwards an exit is noticed in
 * WaitForExit, which hands over to Reap to kill what is left of the group and collect the status.
 * ended_ then keeps later calls from signalling a process id that may have been reused.
 */
#include "tests/support/peers/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// Done before the fork, because the child may not allocate memory. With PATH "/a:/b" it tries
// "/a/name", then "/b/name"; a name containing a slash is taken as it is.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("program not found in PATH: " + name);
}

int OpenOutput(const std::string& path) {
  // Close-on-exec keeps the file out of other programs the test starts; the copy that dup2 makes
  // in the child does not inherit the flag.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + strerror(errno));
  return fd;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(const char* program, char* const* argv, int in, int out, int err,
                             int report, pid_t parent) {
  // A group of its own lets kill(-pid) reach the program's descendants as well, as long as they
  // stay in the group.
  setpgid(0, 0);
  // Linux sends this signal when the thread that forked ends, not only when the whole process
  // does, so that thread must outlive the child.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl took effect, and then no signal would come; a changed
  // parent id reveals it.
  if (getppid() != parent) _exit(127);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (in < 0) in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, STDIN_FILENO);
  // Keep only the three standard descriptors and the exec-failure report pipe.
  if (report > 3) syscall(SYS_close_range, 3, report - 1, 0);
  // With `report` 7, the call above closes 3 to 6 and this one 8 and up; 7 closes itself when exec
  // succeeds.
  syscall(SYS_close_range, report + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask survives exec, so signals blocked in the test's thread would stay blocked in
  // the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, environ);
  // Reached only when execve failed, since on success it does not return.
  int error = errno;
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess needs a program");
  std::string program = FindProgram(argv[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int out = -1;
  if (options.stdoutPath.empty()) {
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    out = outPipe[1];
  } else {
    out = OpenOutput(options.stdoutPath);
  }
  int err = options.stderrPath.empty() ? -1 : OpenOutput(options.stderrPath);
  int inPipe[2] = {-1, -1};
  if (options.stdinPipe && pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) StartChild(program.c_str(), args.data(), inPipe[0], out, err, report[1], parent);
  // Saved at once, because the close calls below may change errno.
  int forkError = errno;
  // The parent's write end must go, or the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  close(out);
  if (err >= 0) close(err);
  if (inPipe[0] >= 0) close(inPipe[0]);
  if (pid_ < 0) {
    close(report[0]);
    if (outPipe[0] >= 0) close(outPipe[0]);
    if (inPipe[1] >= 0) close(inPipe[1]);
    throw std::runtime_error(std::string("fork failed: ") + strerror(forkError));
  }
  // Also here, so that a kill of the group cannot come before the child's own call.
  setpgid(pid_, pid_);
  stdoutFd_ = outPipe[0];
  stdinFd_ = inPipe[1];
  // A pidfd becomes readable when the process exits, which lets WaitForExit sleep in poll with a
  // time-out.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  int execError = 0;
  ssize_t got;
  do {
    // Blocks until exec succeeds or fails: zero bytes mean the pipe closed on exec, otherwise the
    // child's errno arrives.
    got = read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got > 0) {
    // The destructor does not run when a constructor throws, so the child and the descriptors are
    // released here.
    Reap();
    if (stdoutFd_ >= 0) close(stdoutFd_);
    CloseInput();
    if (pidfd_ >= 0) close(pidfd_);
    throw std::runtime_error("cannot run " + program + ": " + strerror(execError));
  }
}

ChildProcess::~ChildProcess() {
  Stop(SIGKILL, std::chrono::seconds(10));
  if (stdoutFd_ >= 0) close(stdoutFd_);
  CloseInput();
  if (pidfd_ >= 0) close(pidfd_);
}

// Returns a buffered line even with a zero time-out. False means time-out, error or end of output,
// also when buffered_ holds text without a newline.
bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      *line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return true;
    }
    if (stdoutFd_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd wait = {stdoutFd_, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t got = read(stdoutFd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(stdoutFd_);
      // With the descriptor gone, the next round returns false instead of polling a finished pipe
      // again.
      stdoutFd_ = -1;
      continue;
    }
    buffered_.append(chunk, static_cast<size_t>(got));
  }
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (stdinFd_ < 0) return false;
  // A process that no longer reads would raise SIGPIPE in the test: the signal is
  // held back on this thread for the write, and one it raised is taken back.
  sigset_t pipeSignal;
  sigset_t previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  std::string text = line + "\n";
  size_t written = 0;
  bool broken = false;
  while (written < text.size() && !broken) {
    ssize_t put = write(stdinFd_, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      broken = true;
      if (errno == EPIPE) {
        struct timespec now = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
    } else {
      // A pipe may accept only part of the text, so the next write continues from here.
      written += static_cast<size_t>(put);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return !broken;
}

// Gives the program end of file on its standard input; repeated calls do nothing.
void ChildProcess::CloseInput() {
  if (stdinFd_ < 0) return;
  close(stdinFd_);
  stdinFd_ = -1;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (ended_) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    siginfo_t info;
    // With WNOHANG, waitid also returns 0 when nothing has exited; si_pid then stays 0 and tells
    // the two cases apart.
    memset(&info, 0, sizeof info);
    // WNOWAIT leaves the process a zombie, so its group id stays reserved until
    // Reap has killed what is left in the group.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      Reap();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd wait = {pidfd_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

// Not a pure query: if the program has exited, this also reaps it and kills the rest of its group.
bool ChildProcess::Running() { return !WaitForExit(std::chrono::milliseconds(0)); }

int ChildProcess::Stop(int signal, std::chrono::milliseconds timeout) {
  if (ended_) return status_;
  // The signal goes to the program alone, so it can shut its children down itself; the whole group
  // is killed only after the time-out.
  kill(pid_, signal);
  if (!WaitForExit(timeout)) {
    kill(-pid_, SIGKILL);
    WaitForExit(std::chrono::seconds(30));
  }
  // The raw wait status, not an exit code: on Linux, exit code 3 gives 768 and death by SIGKILL
  // gives 9.
  return status_;
}

void ChildProcess::Reap() {
  // Must precede waitpid, which frees the id for reuse.
  kill(-pid_, SIGKILL);
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}
