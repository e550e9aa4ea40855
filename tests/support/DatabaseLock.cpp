#include "tests/support/DatabaseLock.h"

#include "tests/support/SqliteConnection.h"

namespace {

const char* BeginStatement(DatabaseLock::Kind kind) {
  switch (kind) {
    case DatabaseLock::kRead:
      // A deferred transaction takes its shared lock at the first read, and keeps it
      // until the transaction ends.
      return "BEGIN; SELECT count(*) FROM sqlite_master";
    case DatabaseLock::kImmediate:
      return "BEGIN IMMEDIATE";
    case DatabaseLock::kExclusive:
      return "BEGIN EXCLUSIVE";
  }
  return "";
}

}  // namespace

DatabaseLock::DatabaseLock(const std::string& path, Kind kind)
    : connection_(new SqliteConnection(path, false, 0)), held_(false) {
  connection_->Exec(BeginStatement(kind));
  held_ = true;
}

DatabaseLock::~DatabaseLock() { Release(); }

void DatabaseLock::Release() {
  if (!held_) return;
  held_ = false;
  connection_->TryExec("ROLLBACK");
}
