// LocalSecondWriter: a SecondWriter on connections of this process: one holds the
// locks, a thread of its own runs each replacement on another.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_LOCALSECONDWRITER_H_
#define TEVDS_TESTS_SUPPORT_PEERS_LOCALSECONDWRITER_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/peers/SecondWriter.h"

class LocalSecondWriter : public SecondWriter {
 public:
  explicit LocalSecondWriter(const std::string& path);
  // Waits for a replacement still running.
  ~LocalSecondWriter() override;

  const char* Where() const override { return "local"; }
  bool Lock(DatabaseLock::Kind kind) override;
  void Release() override;
  bool BeginReplace(long serverId, int count) override;
  bool WaitReplaced(std::chrono::milliseconds limit) override;

 private:
  enum class Replacement { kNone, kRunning, kWaiting, kDone, kFailed };

  void Replace(long serverId, int count);
  void Set(Replacement state);

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<DatabaseLock> lock_;
  Replacement replacement_;
  std::thread replacer_;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_LOCALSECONDWRITER_H_
