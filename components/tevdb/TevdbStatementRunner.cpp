#include "components/tevdb/TevdbStatementRunner.h"

#include <chrono>
#include <memory>
#include <thread>

#include "components/tevdb/TevdbObserverRegistry.h"
#include "components/tevdb/TevdbRow.h"
#include "components/tevdb/TevdbSqlText.h"

namespace {

// Result codes are reported as primary codes, whether or not SQLite hands out
// extended ones.
int Primary(int rc) { return rc & 0xFF; }

bool IsBusy(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

// A text holding more than one statement is a misuse of the interface: run, its
// second statement could be text that was meant to be a value.
const int SecondStatement = SQLITE_MISUSE;

}  // namespace

TevdbStatementRunner::TevdbStatementRunner(TevdbConnection* connection, TevdbNotify* notify,
                                           const wchar_t* text, long retryCount,
                                           DWORD retryInterval, HANDLE stopEvent,
                                           TevdbTransactionGuard* guard)
    : connection_(connection),
      notify_(notify),
      text_(text),
      retryCount_(retryCount),
      retryInterval_(retryInterval),
      stopEvent_(stopEvent),
      guard_(guard) {}

int TevdbStatementRunner::Run(const std::string& sql) {
  const char* start = TevdbSqlText::SkipEmpty(sql.c_str());
  if (*start == '\0') return SQLITE_OK;
  return RunWithRetries(start);
}

int TevdbStatementRunner::RunWithRetries(const char* sql) {
  for (long tries = 1;; ++tries) {
    bool deliveredRows = false;
    int rc = TryOnce(sql, &deliveredRows);
    if (!IsBusy(rc)) return rc;
    TevdbObserverRegistry::ReportBusy(text_, tries, rc);
    // A statement whose rows have partly reached OnRow is not started again: the
    // receiver would see those rows twice.
    if (deliveredRows || tries > retryCount_ || !WaitBeforeRetry()) return rc;
  }
}

int TevdbStatementRunner::TryOnce(const char* sql, bool* deliveredRows) {
  // The statement comes back reset on every way out, so each try starts clean:
  // SQLite has already undone what a busy statement wrote.
  const char* tail = nullptr;
  int rc = SQLITE_OK;
  TevdbStatementCache::Loan statement = connection_->Statements().Prepare(sql, &rc, &tail);
  if (rc != SQLITE_OK) return rc;
  if (*TevdbSqlText::SkipEmpty(tail) != '\0') return SecondStatement;
  if (statement.get() == nullptr) return SQLITE_OK;
  if (guard_->Refuses(statement.get())) return SQLITE_ABORT;
  sqlite3* handle = connection_->Handle();
  bool wasInTransaction = sqlite3_get_autocommit(handle) == 0;
  rc = StepAll(statement.get(), deliveredRows);
  guard_->Record(handle, statement.get(), wasInTransaction, rc);
  return rc;
}

int TevdbStatementRunner::StepAll(sqlite3_stmt* statement, bool* deliveredRows) {
  TevdbRow row(statement);
  for (;;) {
    int rc = Primary(sqlite3_step(statement));
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return rc;
    if (notify_ == nullptr) continue;
    rc = row.Read();
    if (rc != SQLITE_OK) return rc;
    *deliveredRows = true;
    if (!notify_->OnRow(row.Count(), row.Values(), row.Names())) return SQLITE_ABORT;
  }
}

bool TevdbStatementRunner::WaitBeforeRetry() const {
  if (stopEvent_ == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(retryInterval_));
    return true;
  }
  // A signalled event ends the retries; so does a wait that fails, which would
  // otherwise turn the interval into a busy loop.
  return WaitForSingleObject(stopEvent_, retryInterval_) == WAIT_TIMEOUT;
}
