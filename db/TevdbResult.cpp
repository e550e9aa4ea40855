/*
 * Copies each row's texts into strings of its own, since the pointers are valid only during the
 * call.
 */
#include "db/TevdbResult.h"

bool TevdbResult::OnRow(long columnCount, const wchar_t* const* values,
                        const wchar_t* const* names) {
  // Filled once: a reused object keeps the first names and appends further rows.
  if (ColumnNames.empty()) {
    for (long column = 0; column < columnCount; ++column) {
      ColumnNames.emplace_back(names[column] != nullptr ? names[column] : L"");
    }
  }
  std::vector<std::wstring> row;
  row.reserve(static_cast<size_t>(columnCount));
  for (long column = 0; column < columnCount; ++column) {
    row.emplace_back(values[column] != nullptr ? values[column] : L"");
  }
  Rows.push_back(std::move(row));
  return true;
}
