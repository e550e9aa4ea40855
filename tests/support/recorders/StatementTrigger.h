// StatementTrigger: a StatementRecorder that runs a test's actions at chosen moments
// of the code under test, on the thread that runs the statements and before that
// thread goes on: right after a statement, so that a second connection can take a
// lock exactly between two statements; and at a busy try, to release it again.
//
//   StatementTrigger trigger;
//   trigger.AfterStatement(L"INSERT INTO server_tbl ", [&] { writer.Lock(kExclusive); });
//   trigger.AtBusyTry([&] { writer.Release(); });
//
// Each action runs once. Actions must not attach observers.
#ifndef TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTTRIGGER_H_
#define TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTTRIGGER_H_

#include <functional>
#include <mutex>
#include <string>

#include "tests/support/recorders/StatementRecorder.h"

class StatementTrigger : public StatementRecorder {
 public:
  StatementTrigger() = default;
  ~StatementTrigger() override = default;

  // Runs `action` after the first call whose text begins with `prefix` returned (an
  // empty prefix: the first call of all).
  void AfterStatement(const std::wstring& prefix, std::function<void()> action);
  // Runs `action` at the first busy try reported after the AfterStatement action ran
  // (at the first of all when there is none).
  void AtBusyTry(std::function<void()> action);

  // Whether the AfterStatement action has run.
  bool Fired() const;

  void OnStatement(const std::wstring& text, bool succeeded, int32_t result) override;
  void OnBusy(const std::wstring& text, long tries, int32_t result) override;

 private:
  mutable std::mutex mutex_;
  std::wstring prefix_;
  std::function<void()> afterStatement_;
  std::function<void()> atBusyTry_;
  bool fired_ = false;
};

#endif  // TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTTRIGGER_H_
