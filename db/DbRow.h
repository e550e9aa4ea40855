// _DB_ROW_BASE and _DB_ROW_WITH_LASTUPDATE: one row of column values from which the
// row builder (db/SqlBuilder.h) writes INSERT statements and the SET and WHERE parts of
// UPDATE statements.
//
// A row holds column texts only. Values are pasted between apostrophes exactly as they
// are stored, column names between double quotes: a caller stores a value that may
// hold an apostrophe only after passing it through EscapeQuotes. Both maps iterate in
// ascending order of column name, compared UTF-16 code unit by code unit, and that
// order alone decides the column order of every statement. Assigning a column that is
// already present replaces its value (rows are filled by find-or-insert, operator[]).
//
// Rows are short-lived local objects of one thread. There is no virtual destructor:
// a row is never destroyed through a pointer to its base.
#ifndef TEVDS_DB_DBROW_H_
#define TEVDS_DB_DBROW_H_

#include <map>
#include <string>
#include <vector>

// Orders texts by their UTF-16 code units, whatever the width of wchar_t, so that the
// column order is the same on Windows (UTF-16) and Linux (UTF-32).
struct Utf16Less {
  bool operator()(const std::wstring& left, const std::wstring& right) const;
};

struct _DB_ROW_BASE {
  typedef std::map<std::wstring, std::wstring, Utf16Less> ColumnMap;

  // Sets `columns` to the quoted names of every `values` entry and then every `keys`
  // entry ("a", "b"), and `valueList` to their values in the same order ('1', '2').
  // False, with both outputs unchanged, when `values` is empty. `nullColumns` plays no
  // part.
  virtual bool BuildInsertLists(std::wstring& columns, std::wstring& valueList) const;
  // Sets `setList` to "a" = '1', "b" = '2' for the `values` entries, followed by
  // , "c" = NULL for each of `nullColumns` in list order. False, with `setList`
  // unchanged, when `values` is empty, whatever `nullColumns` holds.
  virtual bool BuildSetList(std::wstring& setList) const;
  // Sets `clause` to  WHERE "k" = '1' AND "l" = '2' for the `keys` entries; the
  // clause begins with a space so that it can follow a SET list directly. False, with
  // `clause` unchanged, when `keys` is empty.
  virtual bool BuildWhereClause(std::wstring& clause) const;

  ColumnMap values;                       // written by an INSERT, set by an UPDATE
  ColumnMap keys;                         // identify the row; an INSERT writes them last
  std::vector<std::wstring> nullColumns;  // set to NULL by an UPDATE, in this order
};

// A row whose every statement also stamps last_update with the database's current
// local time: INSERT lists end with , last_update and , datetime('now', 'localtime'),
// and SET lists with , last_update = datetime('now', 'localtime').
struct _DB_ROW_WITH_LASTUPDATE : public _DB_ROW_BASE {
  _DB_ROW_WITH_LASTUPDATE();

  bool BuildInsertLists(std::wstring& columns, std::wstring& valueList) const override;
  bool BuildSetList(std::wstring& setList) const override;

  const std::wstring lastUpdate;  // datetime('now', 'localtime')
};

#endif  // TEVDS_DB_DBROW_H_
