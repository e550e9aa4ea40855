/*
 * Builds statements by joining strings and runs them through the TestDatabase the caller passes
 * in, keeping nothing between calls. Uuids pass through SqlText on their way into a statement,
 * while column names and value expressions are spliced in as raw SQL, so callers must hand over
 * valid SQL for those.
 */
#include "tests/support/ServerRows.h"

#include <stdexcept>

std::string SqlText(const std::string& text) {
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    // The second apostrophe keeps the literal open in SQL: a'b becomes 'a''b'.
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

bool HasServerRow(const TestDatabase& database, const std::string& uuid) {
  // count(*) yields a row even when nothing matches, so a missing uuid shows as "0", not as an
  // absent row.
  return database.Value("SELECT count(*) FROM server_tbl WHERE uuid = " + SqlText(uuid)) != "0";
}

TestDatabase::Cell ServerCell(const TestDatabase& database, const std::string& uuid,
                              const std::string& column) {
  return database.Value("SELECT " + column + " FROM server_tbl WHERE uuid = " + SqlText(uuid));
}

std::vector<std::string> CapabilityRows(const TestDatabase& database, const std::string& uuid) {
  std::vector<std::string> rows;
  for (const TestDatabase::Row& row : database.Query(
           "SELECT c.direction, c.capability_order, c.protocolInfo FROM server_capability_tbl c "
           "JOIN server_tbl s ON s.server_id = c.server_id WHERE s.uuid = " +
           SqlText(uuid) + " ORDER BY c.rowid")) {
    // NULL cells are spelled out, so a row without protocolInfo reads like 1|0|NULL; a stored text
    // NULL would look the same.
    rows.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL") + "|" +
                   row[2].value_or("NULL"));
  }
  return rows;
}

std::vector<std::wstring> RemovedCallsUnderRoot(const TestDatabase& database,
                                                const std::string& rootUuid) {
  std::vector<std::wstring> calls;
  for (const TestDatabase::Row& row :
       database.Query("SELECT uuid FROM server_tbl WHERE root_uuid = " + SqlText(rootUuid))) {
    calls.push_back(L"removed " + std::wstring(row[0]->begin(), row[0]->end()));
  }
  return calls;
}

std::string DatabaseNow(const TestDatabase& database) {
  TestDatabase::Cell now = database.Value("SELECT datetime('now', 'localtime')");
  if (!now) throw std::runtime_error("datetime() gave NULL");
  return *now;
}

void StoreRootRow(const TestDatabase& database, int serverId, const std::string& uuid,
                  const std::string& enableCollection, int status, const std::string& lastUpdate) {
  // With serverId 7, uuid a, enableCollection 0, status 1 and lastUpdate NULL, the values are (7,
  // 'a', 'a', 0, 1, NULL).
  database.Exec(
      "INSERT INTO server_tbl (server_id, uuid, root_uuid, enable_collection, status, "
      "last_update) VALUES (" +
      std::to_string(serverId) + ", " + SqlText(uuid) + ", " + SqlText(uuid) + ", " +
      enableCollection + ", " + std::to_string(status) + ", " + lastUpdate + ")");
}
