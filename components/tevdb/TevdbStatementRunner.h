// TevdbStatementRunner: runs the statements of one UTF-8 text on an open connection,
// one after the other, trying a statement again while the database is busy or
// locked, as far as its retry budget allows. One runner serves one ExecSQL or
// ExecSQLEx call on the calling thread. Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_

#include <sqlite3.h>

#include <string>

#include "db/tevdb.h"
#include "platform/Platform.h"

class TevdbStatementRunner {
 public:
  // `connection` and `notify` (may be null) are used, not owned. `text` is the
  // caller's wide text, for the observer's busy reports. `retryCount` further tries,
  // `retryInterval` milliseconds apart, waiting on `stopEvent` when it is not null;
  // both counts must not be negative.
  TevdbStatementRunner(sqlite3* connection, TevdbNotify* notify, const wchar_t* text,
                       long retryCount, DWORD retryInterval, HANDLE stopEvent);
  virtual ~TevdbStatementRunner() = default;
  TevdbStatementRunner(const TevdbStatementRunner&) = delete;
  TevdbStatementRunner& operator=(const TevdbStatementRunner&) = delete;

  // Runs every statement of `sql` until one fails. Returns SQLITE_OK, or the primary
  // result code of the statement that failed (SQLITE_ABORT when OnRow said stop).
  int Run(const std::string& sql);

 private:
  int RunWithRetries(const char* sql, const char** tail);
  int TryOnce(const char* sql, const char** tail, bool* deliveredRows);
  int StepAll(sqlite3_stmt* statement, bool* deliveredRows);
  bool WaitBeforeRetry() const;

  sqlite3* connection_;
  TevdbNotify* notify_;
  const wchar_t* text_;
  long retryCount_;
  DWORD retryInterval_;
  HANDLE stopEvent_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBSTATEMENTRUNNER_H_
