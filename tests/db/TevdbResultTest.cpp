#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/TevdbResult.h"
#include "db/tevdb.h"
#include "tests/support/fixtures/TestDatabase.h"

namespace {

TEST(TevdbResultTest, CollectsRowsInOrderWithNullAsEmptyText) {
  TestDatabase db;
  db.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name) VALUES ('uuid:1', 'Den');"
      "INSERT INTO server_tbl (uuid, friendly_name) VALUES ('uuid:2', NULL);"
      "INSERT INTO server_tbl (uuid, friendly_name) VALUES ('uuid:3', '');");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  // One result takes both queries: the second adds its row after the first three and does not
  // start over.
  TevdbResult result;
  ASSERT_TRUE(database.ExecSQL(
      L"SELECT server_id, uuid, friendly_name FROM server_tbl ORDER BY server_id", &result));
  // The column names of a later query's rows do not replace those of the first row.
  ASSERT_TRUE(database.ExecSQL(L"SELECT 'x' AS a, 'y' AS b, 'z' AS c", &result));
  // The NULL name of 'uuid:2' and the empty name of 'uuid:3' both arrive as empty text, so a
  // caller cannot tell them apart here.
  std::vector<std::vector<std::wstring>> rows = {{L"1", L"uuid:1", L"Den"},
                                                 {L"2", L"uuid:2", L""},
                                                 {L"3", L"uuid:3", L""},
                                                 {L"x", L"y", L"z"}};
  EXPECT_EQ(rows, result.Rows);
  std::vector<std::wstring> names = {L"server_id", L"uuid", L"friendly_name"};
  EXPECT_EQ(names, result.ColumnNames);
}

// The query succeeds but gives no row, and then the column names stay empty as well, so code must
// not count on them after an empty result.
TEST(TevdbResultTest, NoRowsLeavesBothEmpty) {
  TestDatabase db;
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  TevdbResult result;
  ASSERT_TRUE(database.ExecSQL(L"SELECT server_id FROM server_tbl", &result));
  EXPECT_TRUE(result.Rows.empty());
  EXPECT_TRUE(result.ColumnNames.empty());
}

}  // namespace
