/*
 * Wraps one sqlite3 handle, with every statement going through Run and sqlite3_exec. Callback
 * collects result rows as they arrive, and Query turns a failure into an exception while TryExec
 * passes the code on. How long a busy database is waited for is set in the constructor and can be
 * replaced through WaitWhenBusy, whose state OnBusy reads during a statement.
 */
#include "tests/support/SqliteConnection.h"

#include <sqlite3.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace {

int Callback(void* context, int columns, char** values, char**) {
  auto* rows = static_cast<std::vector<SqliteConnection::Row>*>(context);
  SqliteConnection::Row row;
  for (int column = 0; column < columns; ++column) {
    if (values[column] == nullptr) {
      row.emplace_back(std::nullopt);
    } else {
      row.emplace_back(values[column]);
    }
  }
  rows->push_back(std::move(row));
  // A non-zero return would make sqlite3_exec abort the statement.
  return 0;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, bool create, int busyTimeoutMs)
    : connection_(nullptr), path_(path), waitLimit_(0) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = "cannot open " + path + ": " + sqlite3_errstr(rc);
    // SQLite usually hands out a handle even when opening fails, and the destructor does not run
    // after a throwing constructor, so it is closed here.
    sqlite3_close(connection_);
    throw std::runtime_error(message);
  }
  sqlite3_busy_timeout(connection_, busyTimeoutMs);
}

SqliteConnection::~SqliteConnection() { sqlite3_close(connection_); }

void SqliteConnection::Exec(const std::string& sql) { Query(sql); }

int SqliteConnection::TryExec(const std::string& sql) { return Run(sql, nullptr); }

std::vector<SqliteConnection::Row> SqliteConnection::Query(const std::string& sql) {
  std::vector<Row> rows;
  if (Run(sql, &rows) != SQLITE_OK) {
    throw std::runtime_error(path_ + ": " + sqlite3_errmsg(connection_) + " in: " + sql);
  }
  return rows;
}

void SqliteConnection::WaitWhenBusy(std::function<void()> onFirstWait,
                                    std::chrono::milliseconds limit) {
  onFirstWait_ = std::move(onFirstWait);
  waitLimit_ = limit;
  if (limit.count() <= 0) {
    // Zero removes any busy handler, so statements fail at once and onFirstWait is not called.
    sqlite3_busy_timeout(connection_, 0);
  } else {
    sqlite3_busy_handler(connection_, &SqliteConnection::OnBusy, this);
  }
}

// SQLite calls this with `count` 0 at the first wait of each statement.
int SqliteConnection::OnBusy(void* self, int count) {
  auto* connection = static_cast<SqliteConnection*>(self);
  auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    connection->waitStart_ = now;
    if (connection->onFirstWait_) {
      // Taken out before the call, so it runs once per WaitWhenBusy and not again for later
      // statements.
      std::function<void()> first = std::move(connection->onFirstWait_);
      connection->onFirstWait_ = nullptr;
      first();
    }
  }
  // Returning 0 gives up, and the statement fails as busy. The time spent in first() counts from
  // the next try on, because now was read before it.
  if (now - connection->waitStart_ > connection->waitLimit_) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

int SqliteConnection::Run(const std::string& sql, std::vector<Row>* rows) {
  std::vector<Row> ignored;
  // Callback always writes through its context, hence the spare vector. The mask drops the
  // extended part of a code: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5 (SQLITE_BUSY).
  return sqlite3_exec(connection_, sql.c_str(), Callback, rows != nullptr ? rows : &ignored,
                      nullptr) &
         0xFF;
}
