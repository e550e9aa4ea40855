// SqliteConnection: a direct SQLite connection for tests, to set up and inspect a
// database without going through tevdb. Closed when the object goes.
//
// A connection may be handed to another thread, but used by one thread at a time.
// Texts are UTF-8. Errors throw std::runtime_error with SQLite's message, except
// where a function returns a result code.
#ifndef TEVDS_TESTS_SUPPORT_SQLITECONNECTION_H_
#define TEVDS_TESTS_SUPPORT_SQLITECONNECTION_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class SqliteConnection {
 public:
  using Cell = std::optional<std::string>;
  using Row = std::vector<Cell>;

  // Opens `path` read-write, creating the file when `create` is true. A busy
  // database is waited for up to `busyTimeoutMs` milliseconds in each statement (0:
  // not at all).
  SqliteConnection(const std::string& path, bool create, int busyTimeoutMs);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs one or more statements; throws on failure.
  void Exec(const std::string& sql);
  // As Exec, but returns SQLite's primary result code instead of throwing.
  int TryExec(const std::string& sql);
  // The rows of the statements' results, each cell in column order (nullopt: NULL).
  std::vector<Row> Query(const std::string& sql);

  // From now on a statement that finds the database busy waits, 1 ms at a time, up
  // to `limit` in all (0: not at all), in place of the busy time-out. `onFirstWait`
  // (may be empty) is called the first time any statement of the connection waits.
  void WaitWhenBusy(std::function<void()> onFirstWait, std::chrono::milliseconds limit);

 private:
  static int OnBusy(void* self, int count);
  int Run(const std::string& sql, std::vector<Row>* rows);

  sqlite3* connection_;
  std::string path_;
  std::function<void()> onFirstWait_;
  std::chrono::milliseconds waitLimit_;
  std::chrono::steady_clock::time_point waitStart_;
};

#endif  // TEVDS_TESTS_SUPPORT_SQLITECONNECTION_H_
