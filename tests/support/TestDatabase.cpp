/*
 * Makes a new database file from the schema, names it to the component under test, and gives a
 * test direct access through a new SQLite connection for each call, so that no lock or open
 * transaction of the object outlasts a call.
 */
#include "tests/support/TestDatabase.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/SqliteConnection.h"

namespace {

std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }
const int kBusyTimeoutMs = 5000;

std::string ReadSchema() {
  std::string path = std::string(TEVDS_SOURCE_DIR) + "/schema/server.sql";
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// Members are built in the order of their declaration, so the folder and path exist before the
// registry value that needs them.
TestDatabase::TestDatabase()
    : path_(dir_.File("tevds.db")), database_(RegistryFile::kDatabaseKey, L"Path", Wide(path_)) {
  SqliteConnection(path_, true, 0).Exec(ReadSchema());
  if (!RegistryFile::AnyAlive()) ownRegistry_.reset(new RegistryFile());
}

TestDatabase::~TestDatabase() { ownRegistry_.reset(); }

void TestDatabase::Exec(const std::string& sql) const {
  SqliteConnection(path_, false, kBusyTimeoutMs).Exec(sql);
}

std::vector<TestDatabase::Row> TestDatabase::Query(const std::string& sql) const {
  return SqliteConnection(path_, false, kBusyTimeoutMs).Query(sql);
}

TestDatabase::Cell TestDatabase::Value(const std::string& sql) const {
  std::vector<Row> rows = Query(sql);
  // A NULL in the first cell is returned as std::nullopt; a missing row or cell throws.
  if (rows.empty() || rows.front().empty()) throw std::runtime_error("no value from: " + sql);
  return rows.front().front();
}

bool TestDatabase::ReadIsBlocked() const {
  // Reading the schema needs a shared lock, which SQLite refuses while another
  // connection holds the pending or exclusive lock.
  return SqliteConnection(path_, false, 0).TryExec("SELECT count(*) FROM sqlite_master") ==
         SQLITE_BUSY;
}
