// The row builder with device texts of any content, its statements run on an
// in-memory database with the schema: each INSERT and UPDATE is exactly one statement,
// it runs, and every text is stored exactly as the device gave it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/DbRow.h"
#include "db/ServerTables.h"
#include "db/SqlBuilder.h"
#include "platform/Platform.h"

namespace {

// The device texts of a row, as the handlers place them.
const wchar_t* const kTextColumns[] = {ColumnUuid,      ColumnFriendlyName, ColumnDescriptionUri,
                                       ColumnIpAddress, ColumnMacAddress,   ColumnRootUuid};

std::wstring Wide(const std::string& utf8) {
  const int count =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  if (count > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
  }
  // A device's text ends at its first NUL (it crosses as a BSTR read up to there).
  return wide.substr(0, wide.find(L'\0'));
}

std::string Utf8(const std::wstring& wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], bytes,
                        nullptr, nullptr);
  }
  return utf8;
}

sqlite3* OpenDatabase() {
  sqlite3* database = nullptr;
  std::ifstream schema(TEVDS_SOURCE_DIR "/schema/server.sql");
  const std::string text((std::istreambuf_iterator<char>(schema)),
                         std::istreambuf_iterator<char>());
  if (sqlite3_open(":memory:", &database) != SQLITE_OK ||
      sqlite3_exec(database, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    abort();
  }
  return database;
}

// Runs `statement`, which must be one whole statement that succeeds.
void RunOne(sqlite3* database, const std::wstring& statement) {
  const std::string text = Utf8(statement);
  sqlite3_stmt* prepared = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(database, text.c_str(), static_cast<int>(text.size() + 1), &prepared,
                         &tail) != SQLITE_OK ||
      prepared == nullptr || *tail != '\0' || sqlite3_step(prepared) != SQLITE_DONE) {
    abort();
  }
  sqlite3_finalize(prepared);
}

// The stored text of `column` of the one row of server_tbl.
std::string Stored(sqlite3* database, const wchar_t* column) {
  const std::string query = "SELECT \"" + Utf8(column) + "\" FROM server_tbl";
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(database, query.c_str(), -1, &prepared, nullptr) != SQLITE_OK ||
      sqlite3_step(prepared) != SQLITE_ROW) {
    abort();
  }
  const unsigned char* text = sqlite3_column_text(prepared, 0);
  std::string stored(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                     static_cast<size_t>(sqlite3_column_bytes(prepared, 0)));
  sqlite3_finalize(prepared);
  return stored;
}

// A row of texts read from `input`; the uuid is the key when `keyed`.
_DB_ROW_WITH_LASTUPDATE Row(FuzzedDataProvider& input, bool keyed,
                            std::vector<std::wstring>* texts) {
  _DB_ROW_WITH_LASTUPDATE row;
  texts->clear();
  for (const wchar_t* column : kTextColumns) {
    texts->push_back(Wide(input.ConsumeRandomLengthString(256)));
    std::wstring escaped = texts->back();
    EscapeQuotes(escaped);
    (keyed && std::wstring(column) == ColumnUuid ? row.keys : row.values)[column] = escaped;
  }
  return row;
}

void ExpectStored(sqlite3* database, const std::vector<std::wstring>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (Stored(database, kTextColumns[i]) != Utf8(texts[i])) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sqlite3* database = OpenDatabase();
  FuzzedDataProvider input(data, size);
  sqlite3_exec(database, "DELETE FROM server_tbl", nullptr, nullptr, nullptr);

  std::vector<std::wstring> texts;
  std::wstring statement;
  if (!MakeInsertStatement(Row(input, false, &texts), ServerTable, statement)) abort();
  RunOne(database, statement);
  ExpectStored(database, texts);

  // The update keeps the stored uuid as its key and writes the other texts anew.
  std::vector<std::wstring> updated;
  _DB_ROW_WITH_LASTUPDATE row = Row(input, true, &updated);
  std::wstring key = texts[0];
  EscapeQuotes(key);
  row.keys[ColumnUuid] = key;
  updated[0] = texts[0];
  if (!MakeServerUpdateStatement(row, statement)) abort();
  RunOne(database, statement);
  ExpectStored(database, updated);
  return 0;
}
