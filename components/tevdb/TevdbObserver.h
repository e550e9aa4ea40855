// TevdbStatementObserver: a process-wide hook through which tests watch every
// statement that any tevdb object runs.
//
// Not part of the component's interface to the library: the library never includes
// this header. A test attaches one observer for the whole process; by default none is
// attached and the component reports nothing.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVER_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVER_H_

#include <stdint.h>

#include <string>

#include "db/tevdb.h"

class TEVDB_API TevdbStatementObserver {
 public:
  // Called once per ExecSQL or ExecSQLEx call, when it returns, whatever happened
  // (also when the object was not open): `text` is the statement text exactly as the
  // caller passed it (empty for a null pointer), `succeeded` the call's result and
  // `result` its LastResult. Calls of one thread arrive in the order they were made.
  virtual void OnStatement(const std::wstring& text, bool succeeded, int32_t result) = 0;

  // Called after each try that found the database busy or locked, before the call
  // decides whether to wait and try again: `tries` counts the tries of the current
  // statement so far (1 after the first), `result` is 5 or 6. ExecSQL reports its
  // single try too. `text` is the whole text passed to the call.
  virtual void OnBusy(const std::wstring& text, long tries, int32_t result);

 protected:
  ~TevdbStatementObserver() = default;
};

// Attaches `observer` (null detaches) and returns the one attached before. Thread
// safe. When it returns, no callback of the previous observer is still running, so
// that observer may be destroyed. The callbacks run on the threads that run the
// statements, possibly several at once; they must not call this function.
TEVDB_API TevdbStatementObserver* TevdbSetStatementObserver(TevdbStatementObserver* observer);

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVER_H_
