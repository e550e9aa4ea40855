// StatementRecorder: records every statement that any tevdb object runs while the
// recorder lives, for tests to assert the exact texts in order.
//
// The constructor attaches it as the process's statement observer, the destructor
// puts back the observer attached before. All operations are thread safe.
#ifndef TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTRECORDER_H_
#define TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTRECORDER_H_

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "components/tevdb/TevdbObserver.h"

class StatementRecorder : public TevdbStatementObserver {
 public:
  // One ExecSQL or ExecSQLEx call, recorded when it returned.
  struct Record {
    std::wstring text;
    bool succeeded;
    int32_t result;
  };

  StatementRecorder();
  virtual ~StatementRecorder();
  StatementRecorder(const StatementRecorder&) = delete;
  StatementRecorder& operator=(const StatementRecorder&) = delete;

  void OnStatement(const std::wstring& text, bool succeeded, int32_t result) override;
  void OnBusy(const std::wstring& text, long tries, int32_t result) override;

  // The calls so far, in the order they returned.
  std::vector<Record> Records() const;
  // Only their texts.
  std::vector<std::wstring> Statements() const;
  // The tries so far that found the database busy or locked, of all calls.
  long BusyTries() const;
  // Forgets everything recorded so far.
  void Clear();

  // Wait until at least `count` calls, or busy tries, are recorded; false when
  // `timeout` passed first.
  bool WaitForStatements(size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForBusyTries(long count, std::chrono::milliseconds timeout) const;
  // Wait until a call with exactly this text is recorded (one recorded before counts
  // too); false when `timeout` passed first.
  bool WaitForStatement(const std::wstring& text, std::chrono::milliseconds timeout) const;
  // The same for a call whose text begins with `prefix`.
  bool WaitForStatementStarting(const std::wstring& prefix,
                                std::chrono::milliseconds timeout) const;

 private:
  bool WaitForRecord(const std::function<bool(const std::wstring&)>& matches,
                     std::chrono::milliseconds timeout) const;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Record> records_;
  long busyTries_;
  TevdbStatementObserver* previous_;
};

#endif  // TEVDS_TESTS_SUPPORT_RECORDERS_STATEMENTRECORDER_H_
