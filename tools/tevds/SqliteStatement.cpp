/*
 * Runs one SQL statement from preparation to finalizing. Parameters have to be bound before the
 * first Step, since nothing here resets the statement, and cells may be read only after a Step
 * that returned true. Failures in preparing, binding and stepping all go through Fail, which
 * throws.
 */
#include "tools/tevds/SqliteStatement.h"

#include <sqlite3.h>

#include "tools/tevds/CommandError.h"

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& path, const std::string& sql)
    : db_(db), path_(path) {
  // When this throws, the destructor does not run; SQLite has then set `statement_` to null, so
  // nothing is left to finalize.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) Fail();
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::BindText(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go away before Step.
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    Fail();
  }
}

void SqliteStatement::BindInteger(int index, long long value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) Fail();
}

bool SqliteStatement::Step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  Fail();
}

std::string SqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return std::string();
  // The byte count is asked after the text, because fetching the text may convert the cell.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<long long> SqliteStatement::Integer(int column) const {
  // SQLite would read NULL as 0, so the type is tested first.
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(statement_, column);
}

void SqliteStatement::Fail() const {
  throw CommandError(ExitDatabase, "database " + path_ + ": " + sqlite3_errmsg(db_));
}
