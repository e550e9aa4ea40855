#include "components/tevdb/TevdbConnection.h"

#include <sys/stat.h>

std::unique_ptr<TevdbConnection> TevdbConnection::Open(const std::string& path, int flags, int* rc,
                                                       std::string* why) {
  sqlite3* connection = nullptr;
  int opened = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
  *rc = opened & 0xFF;
  FileIdentity identity;
  if (*rc != SQLITE_OK) {
    *why = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(opened);
  } else if (!IdentityOf(path, &identity)) {
    *rc = SQLITE_CANTOPEN;
    *why = "the file went away as it was opened";
  }
  if (*rc != SQLITE_OK) {
    // SQLite hands out a connection object even when opening failed.
    sqlite3_close(connection);
    return nullptr;
  }
  return std::unique_ptr<TevdbConnection>(new TevdbConnection(connection, path, identity));
}

TevdbConnection::TevdbConnection(sqlite3* connection, std::string path, FileIdentity identity)
    : connection_(connection),
      path_(std::move(path)),
      identity_(identity),
      statements_(std::make_unique<TevdbStatementCache>(connection)) {}

TevdbConnection::~TevdbConnection() {
  // The kept statements go first, so that the connection closes here and now.
  statements_.reset();
  sqlite3_close_v2(connection_);
}

bool TevdbConnection::IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  identity->device = status.st_dev;
  identity->inode = status.st_ino;
  identity->mode = status.st_mode;
  return true;
}

bool TevdbConnection::IsStill(const std::string& path) const {
  // While this connection holds its file open, no other file can have its inode.
  FileIdentity now;
  return path == path_ && IdentityOf(path, &now) && now.device == identity_.device &&
         now.inode == identity_.inode && now.mode == identity_.mode;
}

bool TevdbConnection::Reset() {
  if (sqlite3_get_autocommit(connection_) == 0 &&
      sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  // A kept connection holds no more memory than a closed one: its page cache goes
  // (the next item reads its few pages again, from the system's cache); the parsed
  // schema and the prepared statements stay, which is what keeping it is for.
  sqlite3_db_release_memory(connection_);
  return sqlite3_busy_timeout(connection_, 0) == SQLITE_OK;
}
