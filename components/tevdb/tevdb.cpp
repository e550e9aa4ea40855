#include "db/tevdb.h"

#include <limits.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "components/tevdb/TevdbConnection.h"
#include "components/tevdb/TevdbConnectionCache.h"
#include "components/tevdb/TevdbDatabasePath.h"
#include "components/tevdb/TevdbObserverRegistry.h"
#include "components/tevdb/TevdbStatementRunner.h"
#include "components/tevdb/TevdbTransactionGuard.h"
#include "platform/ComCallGuard.h"
#include "platform/Mutex.h"
#include "platform/Utf8Text.h"

namespace {

// Serialized mode: SQLite guards the connection itself, so a caller that breaks the
// one-thread rule gets no memory corruption from it.
const int OpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;

// The waits take a DWORD, in which INFINITE is reserved; a 64-bit long may exceed it.
DWORD IntervalOf(long retryInterval) {
  if (retryInterval <= 0) return 0;
  unsigned long interval = static_cast<unsigned long>(retryInterval);
  return interval >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(interval);
}

int Execute(TevdbConnection* connection, bool* transactionLost, const wchar_t* statement,
            TevdbNotify* notify, long retryCount, long retryInterval, HANDLE stopEvent) {
  const std::string sql = ToUtf8(statement);
  TevdbTransactionGuard guard(transactionLost);
  TevdbStatementRunner runner(connection, notify, statement, std::max(retryCount, 0L),
                              IntervalOf(retryInterval), stopEvent, &guard);
  return runner.Run(sql);
}

// Runs `body`, one operation of the component, which sets `lastResult` and answers
// whether the operation succeeded. The component reports failures through its results
// only: running out of memory ends the operation with SQLITE_NOMEM, any other
// exception with SQLITE_INTERNAL.
template <typename Body>
bool Operation(int32_t* lastResult, Body&& body) noexcept {
  bool succeeded = false;
  const int32_t thrown = GuardCall<int32_t>(SQLITE_NOMEM, SQLITE_INTERNAL, [&]() -> int32_t {
    succeeded = body();
    return SQLITE_OK;
  });
  if (thrown == SQLITE_OK) return succeeded;
  *lastResult = thrown;
  return false;
}

// The last failure to open that was told, as a report can come from any thread.
struct OpenFailureReports {
  Mutex lock;
  std::string last GUARDED_BY(lock);
};

// Through the platform's debug output, which writes only when the host's
// diagnostics are on; a failure met again and again is told once.
void ReportOpenFailure(const std::string& path, const char* why) {
  static OpenFailureReports reports;
  const std::string message = "tevds: cannot open the database " + path + ": " + why +
                              " (it must exist; it is never created)";
  MutexLock hold(&reports.lock);
  if (message == reports.last) return;
  reports.last = message;
  OutputDebugStringA(message.c_str());
}

}  // namespace

tevdb::tevdb() : LastResult(SQLITE_OK), transactionLost_(false) {}

tevdb::~tevdb() { Close(); }

bool tevdb::Open(long mode) {
  return Operation(&LastResult, [&] {
    Close();
    if (mode != 1) {
      LastResult = SQLITE_MISUSE;
      return false;
    }
    const std::string path = TevdbDatabasePath::Read();
    std::unique_ptr<TevdbConnection> connection = TevdbConnectionCache::Take(path);
    int rc = SQLITE_OK;
    std::string why;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new database.
    if (!connection) connection = TevdbConnection::Open(path, OpenFlags, &rc, &why);
    if (!connection) {
      ReportOpenFailure(path, why.c_str());
      LastResult = rc;
      return false;
    }
    connection_ = std::move(connection);
    transactionLost_ = false;
    LastResult = SQLITE_OK;
    return true;
  });
}

bool tevdb::SetBusyTimeout(long milliseconds) {
  if (connection_ == nullptr || milliseconds < 0) {
    LastResult = SQLITE_MISUSE;
    return false;
  }
  int timeout = static_cast<int>(std::min<long>(milliseconds, INT_MAX));
  LastResult = sqlite3_busy_timeout(connection_->Handle(), timeout) & 0xFF;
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
  return Operation(&LastResult, [&] {
    if (!connection_) {
      LastResult = SQLITE_MISUSE;
      return false;
    }
    // Every statement is back with the connection, reset, before its call returns;
    // rolled back and kept, the connection holds no lock.
    TevdbConnectionCache::Keep(std::move(connection_));
    LastResult = SQLITE_OK;
    return true;
  });
}

// A test's observer hears of the statement whatever became of it; what it throws
// changes nothing of the result.
bool tevdb::Run(const wchar_t* statement, TevdbNotify* notify, long retryCount, long retryInterval,
                HANDLE stopEvent) {
  const bool succeeded = Operation(&LastResult, [&] {
    LastResult = !connection_ || statement == nullptr
                     ? SQLITE_MISUSE
                     : Execute(connection_.get(), &transactionLost_, statement, notify, retryCount,
                               retryInterval, stopEvent);
    return LastResult == SQLITE_OK;
  });
  GuardCall(false, false, [&] {
    TevdbObserverRegistry::ReportStatement(statement, succeeded, LastResult);
    return true;
  });
  return succeeded;
}
