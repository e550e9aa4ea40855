// The row builder: statement texts from rows of column values (db/DbRow.h), and the
// quoting helpers that go with it. Any thread; nothing is shared.
#ifndef TEVDS_DB_SQLBUILDER_H_
#define TEVDS_DB_SQLBUILDER_H_

#include <string>
#include <vector>

#include "db/DbRow.h"

// Sets `statement` to INSERT INTO {table} ( {columns} ) VALUES ( {values} ) from the
// row's BuildInsertLists. False, with `statement` unchanged, when that fails (the row
// has no `values`).
bool MakeInsertStatement(const _DB_ROW_BASE& row, const std::wstring& table,
                         std::wstring& statement);

// Sets `statement` to UPDATE server_tbl SET {set list}, followed by the row's WHERE
// clause when it has `keys`; with no `keys` there is no WHERE clause at all, so that
// the caller can append its own text. False, with `statement` unchanged, when the row
// has no `values`.
bool MakeServerUpdateStatement(const _DB_ROW_BASE& row, std::wstring& statement);

// Sets `text` to 'a', 'b', 'c' for use between IN ( and ). The strings are pasted as
// they are. False, with `text` unchanged, for an empty list.
bool MakeQuotedList(const std::vector<std::wstring>& strings, std::wstring& text);

// Doubles every apostrophe of `text` in place, so that it can stand between
// apostrophes in a statement: it's becomes it''s, '' becomes ''''.
void EscapeQuotes(std::wstring& text);

#endif  // TEVDS_DB_SQLBUILDER_H_
