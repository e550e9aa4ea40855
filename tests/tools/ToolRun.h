// ToolRun: one run of the tevds command (the program built from tools/) as a child
// process, with its standard output and standard error captured.
//
//   ToolRun run({"list", "--db", path});
//   EXPECT_EQ(run.Wait(), 0);
//   EXPECT_THAT(run.Out(), HasSubstr("present"));
//
// The child inherits the test's environment with the changes given, and
// TEVDS_REGISTRY_FILE points at a file that does not exist unless the changes set
// it, so that no run reads the machine's own settings. The tool speaks UPnP, so the
// test program must run inside a private network namespace (tests/netns/netns-run):
// the constructor refuses to start the child, and fails the test, anywhere else
// (PrivateNetwork::Require).
//
// A run that outlives its limit is killed and fails the test. The destructor kills a
// child still running. One thread uses the object; the output is collected by a
// thread of its own.
#ifndef TEVDS_TESTS_TOOLS_TOOLRUN_H_
#define TEVDS_TESTS_TOOLS_TOOLRUN_H_

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ToolRun {
 public:
  // How long a run may take before it counts as hung.
  static constexpr std::chrono::milliseconds kLimit{60000};

  // Where the child's standard output goes: a pipe read by the test, a
  // pseudo-terminal, /dev/full (every write fails with ENOSPC), or a pipe whose
  // reading end is closed before the child starts (every write fails with EPIPE).
  enum Output { kPipe, kTerminal, kFull, kClosed };

  // Starts `tevds args...`. `environment` sets variables of the child (an empty
  // value removes the variable). Standard error is always a pipe.
  explicit ToolRun(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment = {},
                   Output output = kPipe);
  ~ToolRun();
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  // Waits for the end of the run; its exit status, or 128 + the signal that ended it.
  // After `limit` the child is killed, the test fails and -1 is returned.
  int Wait(std::chrono::milliseconds limit = kLimit);
  // Waits until standard output holds `text`; false when the run ended or `limit`
  // passed first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = kLimit);
  // Waits until standard error holds `text` `count` times; false when the run ended or
  // `limit` passed first.
  bool WaitForError(const std::string& text, size_t count = 1,
                    std::chrono::milliseconds limit = kLimit);
  // Sends `signal` to the running child.
  void Signal(int signal);
  // Closes the reading end of standard output's pipe (kPipe), as `head` does when
  // it has its lines: the child's next write fails with EPIPE.
  void CloseOutput();

  std::string Out() const;
  std::string Err() const;
  // Standard output and standard error, for failure messages.
  std::string Both() const;

  // `args` as a command line "tevds a b", for test names and messages.
  static std::string CommandLine(const std::vector<std::string>& args);

 private:
  // Opens the pipe or terminal for standard output: the reading end in *reader (-1
  // for kFull and kClosed), the child's end in *writer. False, with the test failed,
  // when that fails.
  static bool OpenOutput(Output output, int* reader, int* writer);
  void Collect(int out, int err);

  pid_t child_ = -1;
  std::thread collector_;
  // Written by CloseOutput to make the collector close standard output.
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
  bool ended_ = false;
  int status_ = -1;
};

#endif  // TEVDS_TESTS_TOOLS_TOOLRUN_H_
