// SqliteStatement: one prepared SQLite statement, finalized when the object goes.
//
// Every failure throws CommandError (ExitDatabase) with SQLite's message and the
// database's path.
#ifndef TEVDS_TOOLS_TEVDS_SQLITESTATEMENT_H_
#define TEVDS_TOOLS_TEVDS_SQLITESTATEMENT_H_

#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement {
 public:
  // Prepares `sql` on `db`, an open connection to the file `path`.
  SqliteStatement(sqlite3* db, const std::string& path, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds `text` to the parameter at `index` (from 1).
  void BindText(int index, const std::string& text);
  void BindInteger(int index, long long value);
  // Steps to the next row: true when there is one, false when the statement is done.
  bool Step();

  // Cells of the current row: the text (empty for NULL), or the integer (none for NULL).
  std::string Text(int column) const;
  std::optional<long long> Integer(int column) const;

 private:
  [[noreturn]] void Fail() const;

  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* statement_ = nullptr;
};

#endif  // TEVDS_TOOLS_TEVDS_SQLITESTATEMENT_H_
