// DatabaseLock: a second connection that holds a lock on a database file, so that a
// test can make the database busy for the connection under test.
//
// The lock is taken in the constructor and held until Release or the destructor.
// Release may be called from another thread than the one that made the object (but
// not from two at once).
#ifndef TEVDS_TESTS_SUPPORT_DATABASELOCK_H_
#define TEVDS_TESTS_SUPPORT_DATABASELOCK_H_

#include <memory>
#include <string>

class SqliteConnection;

class DatabaseLock {
 public:
  enum Kind {
    // An open read transaction (a shared lock): others may read and prepare to write,
    // but no writer can commit.
    kRead,
    // BEGIN IMMEDIATE (a reserved lock): others may read, no one else may write.
    kImmediate,
    // BEGIN EXCLUSIVE: others may neither read nor write.
    kExclusive,
  };

  // Takes the lock on the database at `path`; throws std::runtime_error on failure.
  DatabaseLock(const std::string& path, Kind kind);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  // Ends the transaction, releasing the lock. Does nothing when already released.
  void Release();

  // The kind's name as tevds-dbpeer's lock command takes it: read, immediate or
  // exclusive.
  static const char* KindName(Kind kind);

 private:
  std::unique_ptr<SqliteConnection> connection_;
  bool held_;
};

#endif  // TEVDS_TESTS_SUPPORT_DATABASELOCK_H_
