/*
 * Detects a lost transaction by autocommit being on after a failed statement that started with it
 * off.
 */
#include "components/tevdb/TevdbTransactionGuard.h"

#include "components/tevdb/TevdbSqlText.h"

bool TevdbTransactionGuard::Refuses(sqlite3_stmt* statement) const {
  return *lost_ && !sqlite3_stmt_readonly(statement) &&
         !TevdbSqlText::IsTransactionControl(sqlite3_sql(statement));
}

void TevdbTransactionGuard::Record(sqlite3* connection, sqlite3_stmt* statement,
                                   bool wasInTransaction, int rc) {
  // Even a control statement that fails clears the state, such as a COMMIT with no transaction
  // left.
  if (TevdbSqlText::IsTransactionControl(sqlite3_sql(statement))) {
    *lost_ = false;
  } else if (rc != SQLITE_OK && wasInTransaction && sqlite3_get_autocommit(connection)) {
    *lost_ = true;
  }
}
