#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ServerStatements.h"
#include "db/TevdbResult.h"
#include "db/tevdb.h"
#include "tests/support/TestDatabase.h"

namespace {

TEST(ServerStatementsTest, StatementsReadExactly) {
  struct Case {
    std::wstring built;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {MakeStatusResetStatement(), L"UPDATE server_tbl SET status = 0 WHERE server_id != 1"},
      {MakeServerIdQuery(L"uuid:a''b"),
       L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:a''b'"},
      {MakeNextCheckTimeClause(L"uuid:1"),
       L", next_check_time = CASE WHEN collection_status == 3 AND connection_status != 0 "
       L"THEN NULL ELSE next_check_time END WHERE uuid = 'uuid:1'"},
      {MakeCapabilityDeleteStatement(L"12"),
       L"DELETE FROM server_capability_tbl WHERE server_id = '12'"},
      {MakeDevicesByRootQuery(L"uuid:r"),
       L"SELECT uuid FROM server_tbl WHERE root_uuid = 'uuid:r'"},
      {MakeRootAbsentStatement(L"uuid:r"),
       L"UPDATE server_tbl SET status = 0 WHERE root_uuid = 'uuid:r'"},
      {MakeConnectionCheckQuery(L"uuid:1"),
       L"SELECT server_id, description_uri, status FROM server_tbl WHERE uuid = 'uuid:1'"},
      {MakeConnectionSucceededStatement(L"5"),
       L"UPDATE server_tbl SET connection_status = 0, next_check_time = CASE WHEN "
       L"collection_status IN (3 ) AND connection_status != 0 THEN NULL ELSE "
       L"next_check_time END WHERE server_id = '5'"},
      {MakeCutoffQuery(L"604800"), L"SELECT datetime('now', 'localtime', '-604800 seconds')"},
      {MakeCutoffQuery(L"90"), L"SELECT datetime('now', 'localtime', '-90 seconds')"},
      {MakeExpiryCandidatesQuery(L"2024-01-02 03:04:05"),
       L"SELECT server_id, uuid FROM server_tbl WHERE enable_collection != 1 AND status = 0 "
       L"AND last_update < '2024-01-02 03:04:05'"},
      {MakeExpireStatement(L"'4', '9'"),
       L"UPDATE server_tbl SET status = 2 WHERE server_id IN ('4', '9')"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

// Every statement names real tables and columns: each runs on the schema.
TEST(ServerStatementsTest, StatementsRunOnTheSchema) {
  TestDatabase testDatabase;
  testDatabase.Exec(
      "INSERT INTO server_tbl (uuid, root_uuid, status, enable_collection, last_update) "
      "VALUES ('uuid:1', 'uuid:r', 0, 0, '2001-01-01 00:00:00')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  for (const std::wstring& statement :
       {MakeStatusResetStatement(), MakeServerIdQuery(L"uuid:1"),
        L"UPDATE server_tbl SET \"status\" = '1'" + MakeNextCheckTimeClause(L"uuid:1"),
        MakeCapabilityDeleteStatement(L"1"), MakeDevicesByRootQuery(L"uuid:r"),
        MakeRootAbsentStatement(L"uuid:r"), MakeConnectionCheckQuery(L"uuid:1"),
        MakeConnectionSucceededStatement(L"1"), MakeCutoffQuery(L"90"),
        MakeExpiryCandidatesQuery(L"2002-01-01 00:00:00"), MakeExpireStatement(L"'1'")}) {
    TevdbResult result;
    EXPECT_TRUE(database.ExecSQL(statement.c_str(), &result))
        << testing::PrintToString(statement) << " gave " << database.LastResult;
  }
  EXPECT_EQ(testDatabase.Value("SELECT status FROM server_tbl"), "2");
}

}  // namespace
