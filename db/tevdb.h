// tevdb: the database-access component, as the library calls it.
//
// One tevdb object is one connection to the shared SQLite database. Statements are
// wide text in SQLite's dialect. Every operation is to be called on the thread that
// created the object; different objects may be used on different threads at once.
//
// Which database: the file named in the registry, value "Path" (REG_SZ) of the key
// HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Database, or /var/lib/tevds/tevds.db when it is
// absent or empty. It is read at each Open. The component never creates the file or
// any table: the schema belongs to the database's owner.
//
// Tests can watch every statement run: see components/tevdb/TevdbObserver.h.
#ifndef TEVDS_DB_TEVDB_H_
#define TEVDS_DB_TEVDB_H_

#include <stdint.h>

#include <memory>

#include "platform/Platform.h"

#if defined(_WIN32) && defined(TEVDB_BUILDING_COMPONENT)
#define TEVDB_API __declspec(dllexport)
#elif defined(_WIN32)
#define TEVDB_API __declspec(dllimport)
#else
#define TEVDB_API __attribute__((visibility("default")))
#endif

class TevdbConnection;

// Receives the rows of a query.
class TEVDB_API TevdbNotify {
 public:
  // Called once per result row, in row order, during ExecSQL. `values` and `names`
  // hold `columnCount` texts each, valid only during the call; a value is null for
  // SQL NULL. Returning false stops the query, which then reports failure.
  virtual bool OnRow(long columnCount, const wchar_t* const* values,
                     const wchar_t* const* names) = 0;

 protected:
  ~TevdbNotify() = default;
};

class TEVDB_API tevdb {
 public:
  tevdb();
  // Closes the connection if it is still open.
  virtual ~tevdb();
  tevdb(const tevdb&) = delete;
  tevdb& operator=(const tevdb&) = delete;

  // Opens the database. `mode` 1: the existing file, read-write; fails, creating
  // nothing, when it does not exist (LastResult 14). Any other mode fails (21).
  // Opening an open object closes the old connection first; after a failed Open the
  // object is closed. A write-protected file is opened read-only, as SQLite does, and
  // its writes then fail with 8 (SQLITE_READONLY).
  bool Open(long mode);
  // Waits up to `milliseconds` inside each statement while another connection holds
  // a lock (SQLite's busy handler; 0 turns waiting off). False when not open or
  // `milliseconds` < 0 (21).
  bool SetBusyTimeout(long milliseconds);
  // Runs the one statement of `statement`; for each result row calls notify->OnRow
  // (`notify` may be null). True when it succeeded; a text without any statement
  // (empty, or comments, white space and semicolons only) succeeds and runs nothing.
  // A text holding a second statement fails with 21 (SQLITE_MISUSE) and runs nothing:
  // a transaction's statements are run one call each. A null `statement` fails (21).
  //
  // Transactions: the caller begins and ends them with statements of their own
  // (BEGIN IMMEDIATE ... COMMIT or ROLLBACK). When a failure inside a transaction
  // makes SQLite roll the whole transaction back on its own (a trigger's
  // RAISE(ROLLBACK), a full disk, out of memory), every later statement that would
  // change the database fails with 4 (SQLITE_ABORT), running nothing, until the
  // caller runs a statement that ends or begins a transaction (BEGIN, COMMIT, END,
  // ROLLBACK, SAVEPOINT): the rest of the caller's changes are never committed on
  // their own. Close, or another Open, rolls back a transaction still open.
  bool ExecSQL(const wchar_t* statement, TevdbNotify* notify);
  // As ExecSQL, but a statement that finds the database busy or locked (5 or 6) is
  // tried again, from its start, up to `retryCount` more times, `retryInterval`
  // milliseconds apart (negative values count as 0). A query that has already handed
  // rows to OnRow is not tried again. The wait between tries is
  // WaitForSingleObject(stopEvent, retryInterval) when `stopEvent` is not null (a
  // plain sleep otherwise): once the event is signalled, or the wait fails, no further
  // try is made and the call fails at once with the busy or locked code. A COMMIT
  // that finds the database busy keeps its transaction open, so it may be tried again.
  bool ExecSQLEx(const wchar_t* statement, TevdbNotify* notify, long retryCount, long retryInterval,
                 HANDLE stopEvent);
  // Closes the connection. True when it was open and is now closed. A transaction
  // still open is rolled back. (The component may keep the connection itself for
  // this thread's next Open of the same file; it holds no lock meanwhile, and the
  // next Open finds it as a new connection would be, without busy timeout.)
  bool Close();

  // The primary SQLite result code of the last operation: 0 (SQLITE_OK) on success,
  // 19 (SQLITE_CONSTRAINT) for a constraint violation, 5 or 6 for busy or locked,
  // 14 (SQLITE_CANTOPEN) when Open found no file, 4 (SQLITE_ABORT) when OnRow
  // returned false or a lost transaction's change was refused, 21 (SQLITE_MISUSE)
  // when not open, for a bad argument or for a text of more than one statement.
  int32_t LastResult;

 private:
  bool Run(const wchar_t* statement, TevdbNotify* notify, long retryCount, long retryInterval,
           HANDLE stopEvent);
  std::unique_ptr<TevdbConnection> connection_;
  // SQLite rolled back the caller's transaction on its own (see ExecSQL).
  bool transactionLost_;
};

#endif  // TEVDS_DB_TEVDB_H_
