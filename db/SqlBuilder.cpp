/*
 * Joins the lists that a row writes for itself into whole statements; those calls are virtual, so
 * a row type can add columns such as last_update without a change here. Builders fill a local text
 * and swap it out only on success.
 */
#include "db/SqlBuilder.h"

#include <iterator>

#include "db/ServerTables.h"

bool MakeInsertStatement(const _DB_ROW_BASE& row, const std::wstring& table,
                         std::wstring& statement) {
  std::wstring columns;
  std::wstring values;
  if (!row.BuildInsertLists(columns, values)) return false;
  // Built in place: an insert per capability entry makes this the library's most
  // frequent text.
  const wchar_t head[] = L"INSERT INTO ";
  const wchar_t middle[] = L" ) VALUES ( ";
  std::wstring text;
  // The 5 covers " ( " and " )"; both std::size calls also count a terminating null, so the
  // appends fit without reallocating.
  text.reserve(std::size(head) + table.size() + columns.size() + std::size(middle) + values.size() +
               5);
  text.append(head)
      .append(table)
      .append(L" ( ")
      .append(columns)
      .append(middle)
      .append(values)
      .append(L" )");
  statement.swap(text);
  return true;
}

bool MakeServerUpdateStatement(const _DB_ROW_BASE& row, std::wstring& statement) {
  std::wstring setList;
  if (!row.BuildSetList(setList)) return false;
  std::wstring text = std::wstring(L"UPDATE ") + ServerTable + L" SET " + setList;
  std::wstring where;
  if (row.BuildWhereClause(where)) text += where;
  statement.swap(text);
  return true;
}

bool MakeQuotedList(const std::vector<std::wstring>& strings, std::wstring& text) {
  if (strings.empty()) return false;
  std::wstring list;
  for (const std::wstring& string : strings) {
    list += list.empty() ? L"'" : L", '";
    list += string;
    list += L"'";
  }
  text.swap(list);
  return true;
}

void EscapeQuotes(std::wstring& text) {
  // Resuming at p + 2 skips the added apostrophe, which would otherwise be found again without
  // end.
  for (size_t p = text.find(L'\''); p != std::wstring::npos; p = text.find(L'\'', p + 2)) {
    text.insert(p + 1, 1, L'\'');
  }
}
