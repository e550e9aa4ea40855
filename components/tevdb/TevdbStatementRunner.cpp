#include "components/tevdb/TevdbStatementRunner.h"

#include <chrono>
#include <memory>
#include <thread>

#include "components/tevdb/TevdbObserverRegistry.h"
#include "components/tevdb/TevdbRow.h"

namespace {

// Result codes are reported as primary codes, whether or not SQLite hands out
// extended ones.
int Primary(int rc) { return rc & 0xFF; }

bool IsBusy(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHolder = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace

TevdbStatementRunner::TevdbStatementRunner(sqlite3* connection, TevdbNotify* notify,
                                           const wchar_t* text, long retryCount,
                                           DWORD retryInterval, HANDLE stopEvent)
    : connection_(connection),
      notify_(notify),
      text_(text),
      retryCount_(retryCount),
      retryInterval_(retryInterval),
      stopEvent_(stopEvent) {}

int TevdbStatementRunner::Run(const std::string& sql) {
  const char* next = sql.c_str();
  while (*next != '\0') {
    const char* start = next;
    int rc = RunWithRetries(start, &next);
    if (rc != SQLITE_OK) return rc;
    if (next == start) break;
  }
  return SQLITE_OK;
}

int TevdbStatementRunner::RunWithRetries(const char* sql, const char** tail) {
  for (long tries = 1;; ++tries) {
    bool deliveredRows = false;
    int rc = TryOnce(sql, tail, &deliveredRows);
    if (!IsBusy(rc)) return rc;
    TevdbObserverRegistry::ReportBusy(text_, tries, rc);
    // A statement whose rows have partly reached OnRow is not started again: the
    // receiver would see those rows twice.
    if (deliveredRows || tries > retryCount_ || !WaitBeforeRetry()) return rc;
  }
}

int TevdbStatementRunner::TryOnce(const char* sql, const char** tail, bool* deliveredRows) {
  // Each try prepares the statement afresh and finalizes it on every way out, so the
  // next try starts clean: SQLite has already undone what a busy statement wrote.
  sqlite3_stmt* prepared = nullptr;
  int rc = Primary(sqlite3_prepare_v2(connection_, sql, -1, &prepared, tail));
  StatementHolder statement(prepared);
  if (rc != SQLITE_OK || statement == nullptr) return rc;
  return StepAll(statement.get(), deliveredRows);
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
