// TevdbConnection: one SQLite connection of the component, with the statements it
// has prepared (TevdbStatementCache) and the identity of the file it was opened on.
// Internal to the component.
//
// A tevdb object works on one connection from Open to Close. Close hands a clean
// connection to TevdbConnectionCache rather than closing it, so that the thread's
// next Open of the same file takes it again: a handler that opens the database for
// every work item then pays neither for opening it nor for SQLite reading the schema
// and parsing its statements anew. A connection is taken again only while its path
// still names the file it was opened on, and only in the state of a connection just
// opened (no transaction, no busy handler).
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTION_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTION_H_

#include <sqlite3.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "components/tevdb/TevdbStatementCache.h"

class TevdbConnection {
 public:
  // Opens `path` with `flags` (the file must exist unless the flags say create).
  // Null, with SQLite's primary result code in `*rc` and its message in `*why`, when
  // it cannot be opened.
  static std::unique_ptr<TevdbConnection> Open(const std::string& path, int flags, int* rc,
                                               std::string* why);
  // Finalizes the kept statements and closes the connection.
  virtual ~TevdbConnection();
  TevdbConnection(const TevdbConnection&) = delete;
  TevdbConnection& operator=(const TevdbConnection&) = delete;

  sqlite3* Handle() const { return connection_; }
  TevdbStatementCache& Statements() { return *statements_; }

  // True when `path` names the file this connection was opened on, as it was then:
  // the same file (not one put in its place) with the same permissions.
  bool IsStill(const std::string& path) const;

  // Brings the connection back to the state of one just opened: a transaction still
  // open is rolled back, the busy handler is removed and the page cache emptied.
  // False when that fails; the connection is then to be closed.
  bool Reset();

 private:
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
  };
  static bool IdentityOf(const std::string& path, FileIdentity* identity);

  TevdbConnection(sqlite3* connection, std::string path, FileIdentity identity);

  sqlite3* connection_;
  std::string path_;
  FileIdentity identity_;
  std::unique_ptr<TevdbStatementCache> statements_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTION_H_
