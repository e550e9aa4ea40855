// TevdbTransactionGuard: keeps the changes a caller makes inside its transaction from
// being committed one by one once SQLite has rolled that transaction back on its own.
// A guard works on the state that its connection keeps from call to call. Internal to
// the component.
//
// Some failures inside a transaction make SQLite roll back the whole transaction: a
// trigger's RAISE(ROLLBACK), an ON CONFLICT ROLLBACK constraint, a full disk, running
// out of memory, a lock that spilling the cache needed. The connection is then back
// in autocommit mode, so each change after it would be committed at once while the
// caller still counts it as part of its transaction. From that failure until the
// caller runs a statement that ends or begins a transaction (BEGIN, COMMIT, END,
// ROLLBACK, SAVEPOINT), the guard refuses every statement that would change the
// database; queries still run.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBTRANSACTIONGUARD_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBTRANSACTIONGUARD_H_

#include <sqlite3.h>

class TevdbTransactionGuard {
 public:
  // `lost` is the connection's state: true from the failure described above until the
  // caller's next transaction control statement; false for a connection just opened.
  explicit TevdbTransactionGuard(bool* lost) : lost_(lost) {}
  virtual ~TevdbTransactionGuard() = default;
  TevdbTransactionGuard(const TevdbTransactionGuard&) = delete;
  TevdbTransactionGuard& operator=(const TevdbTransactionGuard&) = delete;

  // True when `statement`, prepared and not yet run, must not run now.
  bool Refuses(sqlite3_stmt* statement) const;
  // Takes note of one run of `statement` on `connection` that ended with the primary
  // result code `rc`; `wasInTransaction` says whether a transaction was open before.
  void Record(sqlite3* connection, sqlite3_stmt* statement, bool wasInTransaction, int rc);

 private:
  bool* lost_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBTRANSACTIONGUARD_H_
