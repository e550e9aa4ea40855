#include "components/tevdb/TevdbRow.h"

#include "platform/Utf8Text.h"

TevdbRow::TevdbRow(sqlite3_stmt* statement) : statement_(statement) {}

int TevdbRow::Read() {
  if (names_.empty()) {
    int rc = ReadNames();
    if (rc != SQLITE_OK) return rc;
  }
  int columns = sqlite3_column_count(statement_);
  valueTexts_.assign(static_cast<size_t>(columns), std::wstring());
  values_.assign(static_cast<size_t>(columns), nullptr);
  for (int column = 0; column < columns; ++column) {
    int rc = ReadValue(column);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int TevdbRow::ReadNames() {
  int columns = sqlite3_column_count(statement_);
  nameTexts_.assign(static_cast<size_t>(columns), std::wstring());
  names_.assign(static_cast<size_t>(columns), nullptr);
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement_, column);
    if (name == nullptr) return SQLITE_NOMEM;
    std::wstring& text = nameTexts_[static_cast<size_t>(column)];
    text = FromUtf8(name);
    names_[static_cast<size_t>(column)] = text.c_str();
  }
  return SQLITE_OK;
}

int TevdbRow::ReadValue(int column) {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return SQLITE_OK;
  // The text is taken before its length, as SQLite asks, so that the length is that of
  // the UTF-8 form. A null text of a value that is not NULL means SQLite ran out of
  // memory converting it.
  const unsigned char* value = sqlite3_column_text(statement_, column);
  if (value == nullptr) return SQLITE_NOMEM;
  int bytes = sqlite3_column_bytes(statement_, column);
  std::wstring& text = valueTexts_[static_cast<size_t>(column)];
  text = FromUtf8(reinterpret_cast<const char*>(value), static_cast<size_t>(bytes));
  values_[static_cast<size_t>(column)] = text.c_str();
  return SQLITE_OK;
}
