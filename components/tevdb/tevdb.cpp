#include "db/tevdb.h"

#include <limits.h>
#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "components/tevdb/TevdbDatabasePath.h"
#include "components/tevdb/TevdbObserverRegistry.h"
#include "components/tevdb/TevdbStatementRunner.h"
#include "components/tevdb/TevdbText.h"
#include "components/tevdb/TevdbTransactionGuard.h"

namespace {

// Serialized mode: SQLite guards the connection itself, so a caller that breaks the
// one-thread rule gets no memory corruption from it.
const int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;

// The waits take a DWORD, in which INFINITE is reserved; a 64-bit long may exceed it.
DWORD IntervalOf(long retryInterval) {
  if (retryInterval <= 0) return 0;
  unsigned long interval = static_cast<unsigned long>(retryInterval);
  return interval >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(interval);
}

int Execute(sqlite3* connection, bool* transactionLost, const wchar_t* statement,
            TevdbNotify* notify, long retryCount, long retryInterval, HANDLE stopEvent) {
  // Out of memory ends the call rather than the caller: the component reports
  // failures through its results only.
  try {
    std::string sql;
    if (!TevdbText::ToUtf8(statement, &sql)) return SQLITE_NOMEM;
    TevdbTransactionGuard guard(transactionLost);
    TevdbStatementRunner runner(connection, notify, statement, std::max(retryCount, 0L),
                                IntervalOf(retryInterval), stopEvent, &guard);
    return runner.Run(sql);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
}

// Through the platform's debug output, which writes only when the host's
// diagnostics are on; a failure met again and again is told once.
void ReportOpenFailure(const std::string& path, const char* why) {
  static std::mutex lock;
  static std::string last;
  const std::string message = "tevds: cannot open the database " + path + ": " + why +
                              " (it must exist; it is never created)";
  std::lock_guard<std::mutex> hold(lock);
  if (message == last) return;
  last = message;
  OutputDebugStringA(message.c_str());
}

}  // namespace

tevdb::tevdb() : LastResult(SQLITE_OK), connection_(nullptr), transactionLost_(false) {}

tevdb::~tevdb() { Close(); }

bool tevdb::Open(long mode) {
  Close();
  if (mode != 1) {
    LastResult = SQLITE_MISUSE;
    return false;
  }
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new database.
  sqlite3* connection = nullptr;
  const std::string path = TevdbDatabasePath::Read();
  int rc = sqlite3_open_v2(path.c_str(), &connection, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    ReportOpenFailure(path,
                      connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
    // SQLite hands out a connection object even when opening failed.
    sqlite3_close(connection);
    LastResult = rc & 0xFF;
    return false;
  }
  connection_ = connection;
  transactionLost_ = false;
  LastResult = SQLITE_OK;
  return true;
}

bool tevdb::SetBusyTimeout(long milliseconds) {
  if (connection_ == nullptr || milliseconds < 0) {
    LastResult = SQLITE_MISUSE;
    return false;
  }
  int timeout = static_cast<int>(std::min<long>(milliseconds, INT_MAX));
  LastResult = sqlite3_busy_timeout(connection_, timeout) & 0xFF;
  return LastResult == SQLITE_OK;
}

bool tevdb::ExecSQL(const wchar_t* statement, TevdbNotify* notify) {
  return Run(statement, notify, 0, 0, nullptr);
}

bool tevdb::ExecSQLEx(const wchar_t* statement, TevdbNotify* notify, long retryCount,
                      long retryInterval, HANDLE stopEvent) {
  return Run(statement, notify, retryCount, retryInterval, stopEvent);
}

bool tevdb::Close() {
  if (connection_ == nullptr) {
    LastResult = SQLITE_MISUSE;
    return false;
  }
  // Every statement is finalized before its call returns, so the connection closes
  // here and now (rolling back a transaction still open); the _v2 form would only
  // defer the close if one were not.
  LastResult = sqlite3_close_v2(connection_) & 0xFF;
  connection_ = nullptr;
  return LastResult == SQLITE_OK;
}

bool tevdb::Run(const wchar_t* statement, TevdbNotify* notify, long retryCount, long retryInterval,
                HANDLE stopEvent) {
  LastResult = connection_ == nullptr || statement == nullptr
                   ? SQLITE_MISUSE
                   : Execute(connection_, &transactionLost_, statement, notify, retryCount,
                             retryInterval, stopEvent);
  bool succeeded = LastResult == SQLITE_OK;
  TevdbObserverRegistry::ReportStatement(statement, succeeded, LastResult);
  return succeeded;
}
