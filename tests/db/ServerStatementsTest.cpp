#include <gtest/gtest.h>

#include <string>

#include "db/ServerStatements.h"
#include "db/TevdbResult.h"
#include "db/tevdb.h"
#include "tests/support/fixtures/TestDatabase.h"

namespace {

// Every statement names real tables and columns: each runs on the schema. Their exact
// texts are checked where they are run, by the tests of the worker and the handlers
// (tests/engine, tests/tracking).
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
