// TevdbStatementRunner: runs the one statement of a UTF-8 text on an open connection,
// trying it again while the database is busy or locked, as far as its retry budget
// allows. One runner serves one ExecSQL or ExecSQLEx call on the calling thread.
// Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_

#include <sqlite3.h>

#include <string>

#include "components/tevdb/TevdbConnection.h"
#include "components/tevdb/TevdbTransactionGuard.h"
#include "db/tevdb.h"
#include "platform/Platform.h"

class TevdbStatementRunner {
 public:
  // `connection`, `notify` (may be null) and `guard` (over the connection's state)
  // are used, not owned. `text` is the caller's wide text, for the observer's busy reports.
  // `retryCount` further tries, `retryInterval` milliseconds apart, waiting on
  // `stopEvent` when it is not null; both counts must not be negative.
  TevdbStatementRunner(TevdbConnection* connection, TevdbNotify* notify, const wchar_t* text,
                       long retryCount, DWORD retryInterval, HANDLE stopEvent,
                       TevdbTransactionGuard* guard);
  virtual ~TevdbStatementRunner() = default;
  TevdbStatementRunner(const TevdbStatementRunner&) = delete;
  TevdbStatementRunner& operator=(const TevdbStatementRunner&) = delete;

  // Runs the statement of `sql`. Returns SQLITE_OK (also for a text without any
  // statement), or the primary result code of the failure: SQLITE_MISUSE, with
  // nothing run, when the text holds a second statement; SQLITE_ABORT when OnRow said
  // stop, or when the guard refused the statement.
  int Run(const std::string& sql);

 private:
  int RunWithRetries(const char* sql);
  int TryOnce(const char* sql, bool* deliveredRows);
  int StepAll(sqlite3_stmt* statement, bool* deliveredRows);
  bool WaitBeforeRetry() const;

  TevdbConnection* connection_;
  TevdbNotify* notify_;
  const wchar_t* text_;
  long retryCount_;
  DWORD retryInterval_;
  HANDLE stopEvent_;
  TevdbTransactionGuard* guard_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_
