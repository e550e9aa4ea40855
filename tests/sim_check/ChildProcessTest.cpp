// ChildProcess, which the peer holders rely on never to leave a process behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "tests/support/peers/ChildProcess.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// True once `pid` has ended (gone, or a zombie waiting for its reaper).
bool Ended(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, name, state;
    // A process that is gone has no stat file, so the read fails. The third field is the state;
    // splitting on spaces reaches it because the names met here, such as (sleep), contain none.
    // The state is tested before the deadline, so even a zero timeout gets one look.
    if (!(stat >> ignored >> name >> state) || state == "Z") return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// A shell that starts a grandchild in its group and reports the grandchild's pid.
std::unique_ptr<ChildProcess> ShellWithGrandchild(pid_t* grandchild) {
  // The echoed $! is the background sleep. The exec then turns the shell itself into the second
  // sleep under the same pid, so Pid() names a process that stays for 1000 seconds unless killed.
  auto shell = std::make_unique<ChildProcess>(
      std::vector<std::string>{"sh", "-c", "sleep 1000 & echo $!; exec sleep 1000"},
      ChildProcess::Options());
  // Reading the line also waits until the grandchild exists; a shell stopped earlier might have
  // left nothing in its group to look for.
  std::string line;
  EXPECT_TRUE(shell->ReadLine(&line, seconds(5)));
  *grandchild = std::stoi(line);
  return shell;
}

TEST(ChildProcessTest, StopTakesDownWhatTheProcessLeftInItsGroup) {
  for (int signal : {SIGTERM, SIGKILL}) {
    pid_t grandchild = 0;
    auto shell = ShellWithGrandchild(&grandchild);
    // The result is a raw wait status. sleep leaves SIGTERM at its default action, so either
    // signal shows up as the cause of death.
    int status = shell->Stop(signal, seconds(5));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(shell->Running());
    EXPECT_TRUE(Ended(grandchild, seconds(5)));
  }
}

TEST(ChildProcessTest, DestructionKillsARunningProcessAndItsGroup) {
  pid_t grandchild = 0;
  pid_t child = 0;
  {
    // The inner block runs the destructor while both pids, copied out, stay usable.
    auto shell = ShellWithGrandchild(&grandchild);
    child = shell->Pid();
  }
  EXPECT_TRUE(Ended(child, seconds(5)));
  EXPECT_TRUE(Ended(grandchild, seconds(5)));
}

TEST(ChildProcessTest, ReportsExitAndOutput) {
  ChildProcess process({"sh", "-c", "echo one; echo two; exit 3"}, ChildProcess::Options());
  std::string line;
  ASSERT_TRUE(process.ReadLine(&line, seconds(5)));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(process.ReadLine(&line, seconds(5)));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(process.ReadLine(&line, seconds(5))) << "end of output";
  ASSERT_TRUE(process.WaitForExit(seconds(5)));
  EXPECT_EQ(WEXITSTATUS(process.Status()), 3);
}

TEST(ChildProcessTest, ReadLineGivesUpAtItsTimeout) {
  ChildProcess process({"sleep", "1000"}, ChildProcess::Options());
  std::string line;
  EXPECT_FALSE(process.ReadLine(&line, milliseconds(50)));
  EXPECT_TRUE(process.Running());
}

TEST(ChildProcessTest, ThrowsForAProgramThatCannotRun) {
  EXPECT_THROW(ChildProcess({"tevds-no-such-program"}, ChildProcess::Options()),
               std::runtime_error);
  EXPECT_THROW(ChildProcess({"/etc/hostname"}, ChildProcess::Options()), std::runtime_error);
}

}  // namespace
