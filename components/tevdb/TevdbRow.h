// TevdbRow: the current row of a prepared SQLite statement as wide texts, in the form
// TevdbNotify::OnRow takes them. Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBROW_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBROW_H_

#include <sqlite3.h>

#include <string>
#include <vector>

class TevdbRow {
 public:
  // `statement` must outlive the row.
  explicit TevdbRow(sqlite3_stmt* statement);
  virtual ~TevdbRow() = default;
  TevdbRow(const TevdbRow&) = delete;
  TevdbRow& operator=(const TevdbRow&) = delete;

  // Converts the statement's current row (after sqlite3_step gave SQLITE_ROW), and
  // the column names the first time. SQLITE_OK, or SQLITE_NOMEM when SQLite ran out
  // of memory; throws std::bad_alloc when the conversion does.
  int Read();

  // Valid after a successful Read, until the next Read. A value is null for SQL NULL.
  long Count() const { return static_cast<long>(values_.size()); }
  const wchar_t* const* Values() const { return values_.data(); }
  const wchar_t* const* Names() const { return names_.data(); }

 private:
  int ReadNames();
  int ReadValue(int column);

  sqlite3_stmt* statement_;
  std::vector<std::wstring> nameTexts_;
  std::vector<std::wstring> valueTexts_;
  std::vector<const wchar_t*> names_;
  std::vector<const wchar_t*> values_;
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBROW_H_
