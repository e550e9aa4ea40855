// DatabasePeer: a running tevds-dbpeer on the test's database file (a second program
// of the shared database), owned by the object and commanded through its standard
// input (see tests/dbpeer/main.cpp). Besides being a SecondWriter it churns:
// commits small changes of its own as fast as it can, as a media library scanner
// might. Thread safe: each command and its answers are one exchange; make the object
// on the test's main thread (the process ends with the thread that started it).
#ifndef TEVDS_TESTS_SUPPORT_PEERS_DATABASEPEER_H_
#define TEVDS_TESTS_SUPPORT_PEERS_DATABASEPEER_H_

#include <chrono>
#include <mutex>
#include <string>

#include "tests/support/peers/ChildProcess.h"
#include "tests/support/peers/SecondWriter.h"

class DatabasePeer : public SecondWriter {
 public:
  // Starts the program on `path`. Throws std::runtime_error when it is not built or
  // does not start.
  explicit DatabasePeer(const std::string& path);
  // Ends the program's input and waits for it to end.
  ~DatabasePeer() override;

  const char* Where() const override { return "process"; }
  bool Lock(DatabaseLock::Kind kind) override;
  void Release() override;
  bool BeginReplace(long serverId, int count) override;
  bool WaitReplaced(std::chrono::milliseconds limit) override;

  // Starts committing as fast as it can; returns after the first commit. Throws
  // std::runtime_error when the program does not confirm it.
  void StartChurn();
  // Stops the churn and returns the number of commits it made; throws when the
  // program does not answer (it failed: its message is on the test's standard error).
  long StopChurn();

 private:
  // Sends `command` and returns its first answer line (empty after `limit`).
  std::string Exchange(const std::string& command, std::chrono::milliseconds limit);
  std::string ReadAnswer(std::chrono::milliseconds limit);

  std::mutex mutex_;
  ChildProcess process_;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_DATABASEPEER_H_
