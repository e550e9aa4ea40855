// HandlerTransaction: one transaction on a handler's open database, from
// BEGIN IMMEDIATE to COMMIT, every statement run through ExecSQLEx with the engine's
// dbRetryCount, dbRetryInterval and stopEvent.
//
// BEGIN IMMEDIATE takes the database's write lock at once, so another writer (a
// second searcher, another program) cannot come between the statements of the
// transaction, and waits as any busy change does when another writer has the lock.
// Until COMMIT succeeds nothing of the transaction is visible to other connections.
// A transaction that was begun and not committed is rolled back when the object goes,
// whichever way the caller leaves it: a caller that gives up between two statements
// (a failure, a stop) just returns.
//
// Worker thread only, inside a handler run; one transaction at a time per database.
#ifndef TEVDS_TRACKING_HANDLERTRANSACTION_H_
#define TEVDS_TRACKING_HANDLERTRANSACTION_H_

#include <stdint.h>

#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"

class HandlerTransaction {
 public:
  // Uses `database` and `engine`, which must outlive the object; begins nothing.
  HandlerTransaction(tevdb& database, const DeviceSearcherImplBase& engine);
  // ROLLBACK when the transaction was begun and not committed.
  virtual ~HandlerTransaction();
  HandlerTransaction(const HandlerTransaction&) = delete;
  HandlerTransaction& operator=(const HandlerTransaction&) = delete;

  // Runs BEGIN IMMEDIATE. True when the transaction is open; false when the
  // statement failed (after its retries), with nothing to roll back.
  bool Begin();
  // Runs COMMIT. True when everything since Begin is stored; false when the COMMIT
  // failed (after its retries), and the transaction is then rolled back. False,
  // running nothing, when the transaction was not begun.
  bool Commit();
  // The SQLite result of the BEGIN IMMEDIATE or COMMIT that failed (LastResult of the
  // database no longer holds it once the transaction is rolled back); 0 while neither
  // did.
  int32_t Refusal() const { return refusal_; }

 private:
  void Rollback();

  tevdb& database_;
  const DeviceSearcherImplBase& engine_;
  bool open_;
  int32_t refusal_;
};

#endif  // TEVDS_TRACKING_HANDLERTRANSACTION_H_
