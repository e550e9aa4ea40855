// ChildProcess: a program the test started, owned by the object: it runs in a
// process group of its own, is killed when the starting thread dies, and is stopped
// and reaped (with everything left in its group) at the latest when the object goes.
//
// Not thread-safe: use an object from one thread, the one that created it (the
// child gets SIGKILL when that thread ends).
#ifndef TEVDS_TESTS_SUPPORT_PEERS_CHILDPROCESS_H_
#define TEVDS_TESTS_SUPPORT_PEERS_CHILDPROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ChildProcess {
 public:
  struct Options {
    // Where standard output goes: empty for a pipe read with ReadLine, else a file
    // (created or truncated).
    std::string stdoutPath;
    // Where standard error goes: empty to share the test's, else a file.
    std::string stderrPath;
    // Standard input: a pipe written with WriteLine when true, else /dev/null.
    bool stdinPipe = false;
  };

  // Starts `argv` (argv[0] is searched in PATH when it holds no '/') with the test's
  // environment and no other open descriptors. Throws std::runtime_error when the
  // program cannot be started (not found, not executable, fork failure).
  ChildProcess(const std::vector<std::string>& argv, const Options& options);
  // Stop(SIGKILL) when the process still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Reads the next line of standard output (without its newline) within `timeout`.
  // False on time-out, at the end of the output, or when output goes to a file.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout);

  // Writes `line` and a newline to the process's standard input. False when there
  // is no input pipe or the process no longer reads it.
  bool WriteLine(const std::string& line);
  // Closes the input pipe: the process sees the end of its input.
  void CloseInput();

  // Waits up to `timeout` for the process to end by itself. True when it has ended
  // (it is then reaped, together with whatever it left in its group).
  bool WaitForExit(std::chrono::milliseconds timeout);

  // True until the process has ended.
  bool Running();

  // Sends `signal` to the process, waits up to `timeout` for it to end, then kills
  // its whole group with SIGKILL and reaps it. Returns its wait status (see
  // waitpid), or the status collected earlier when it had already ended.
  int Stop(int signal, std::chrono::milliseconds timeout);

  // The wait status after the process ended; meaningless before.
  int Status() const { return status_; }

 private:
  void Reap();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int stdoutFd_ = -1;
  int stdinFd_ = -1;
  std::string buffered_;
  bool ended_ = false;
  int status_ = 0;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_CHILDPROCESS_H_
