/*
 * Opens its own connection, runs the lock statement for the kind, and rolls back at Release or
 * destruction.
 */
#include "tests/support/DatabaseLock.h"

#include "tests/support/PeerWrites.h"
#include "tests/support/SqliteConnection.h"

const char* DatabaseLock::KindName(Kind kind) {
  switch (kind) {
    case DatabaseLock::kRead:
      return "read";
    case DatabaseLock::kImmediate:
      return "immediate";
    case DatabaseLock::kExclusive:
      return "exclusive";
  }
  return "";
}

DatabaseLock::DatabaseLock(const std::string& path, Kind kind)
    : connection_(new SqliteConnection(path, false, 0)), held_(false) {
  connection_->Exec(LockStatement(KindName(kind)));
  held_ = true;
}

DatabaseLock::~DatabaseLock() { Release(); }

void DatabaseLock::Release() {
  if (!held_) return;
  // Cleared before the rollback, so the destructor does not send a second one after an explicit
  // Release.
  held_ = false;
  connection_->TryExec("ROLLBACK");
}
