// schema/server.sql against the statements the library runs on the two tables, run
// through tevdb as the handlers run them.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "db/TevdbResult.h"
#include "db/tevdb.h"
#include "tests/support/fixtures/TestDatabase.h"

namespace {

using Cell = TestDatabase::Cell;

// "YYYY-MM-DD HH:MM:SS", the text datetime() produces.
bool IsDateTime(const std::wstring& text) {
  // Each d stands for one digit and every other character for itself.
  const std::wstring pattern = L"dddd-dd-dd dd:dd:dd";
  // Equal lengths keep the index below within both strings, and turn away a bare date (10
  // characters against 19) or a time with fractions.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == L'd' ? !iswdigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

// Statements under test go through database_, while db_ prepares rows and looks at the outcome on
// its own. Both see the same tables, so either can read what the other wrote.
class ServerSchemaTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without an open database.
  void SetUp() override { ASSERT_TRUE(database_.Open(1)); }

  // Gives only success or failure; the code of a failure is read from database_.LastResult.
  bool Run(const std::wstring& statement) {
    return database_.ExecSQLEx(statement.c_str(), nullptr, 0, 0, nullptr);
  }

  // Cells come back as text, so an id of 1 is L"1". A failing statement is recorded without ending
  // the test, so callers check the number of rows before they index into them.
  std::vector<std::vector<std::wstring>> Select(const std::wstring& statement) {
    TevdbResult result;
    EXPECT_TRUE(database_.ExecSQL(statement.c_str(), &result)) << database_.LastResult;
    return result.Rows;
  }

  // The codes are quoted, as in status '1', and server_id is left to the database. The udn goes
  // between quotes unescaped, so it must not contain a single quote.
  static std::wstring InsertServer(const std::wstring& udn) {
    return L"INSERT INTO server_tbl ( \"connection_status\", \"description_uri\", "
           L"\"device_type\", \"enable_collection\", \"friendly_name\", \"ip_address\", "
           L"\"mac_address\", \"root_uuid\", \"status\", \"uuid\", last_update ) VALUES ( '0', "
           L"'http://10.0.0.2/desc.xml', '0', '1', 'Den', '10.0.0.2', '00:11:22:33:44:55', "
           L"'uuid:root', '1', '" +
           udn + L"', datetime('now', 'localtime') )";
  }

  // Unlike InsertServer, this names neither mac_address nor enable_collection, which therefore
  // stay NULL.
  static std::wstring InsertRenderer(const std::wstring& udn) {
    return L"INSERT INTO server_tbl ( \"connection_status\", \"description_uri\", "
           L"\"device_type\", \"friendly_name\", \"ip_address\", \"root_uuid\", \"status\", "
           L"\"uuid\", last_update ) VALUES ( '3', 'http://10.0.0.3/d.xml', '1', 'Amp', "
           L"'10.0.0.3', 'uuid:root', '1', '" +
           udn + L"', datetime('now', 'localtime') )";
  }

  // Declared before database_, so it is constructed first and destroyed last, after the connection
  // under test.
  TestDatabase db_;
  tevdb database_;
};

// The refused row differs from the first in device type and address, so uuid alone makes it a
// duplicate. The shared root_uuid is no obstacle, as the second insert shows.
TEST_F(ServerSchemaTest, ServerIdIsAssignedAndUuidIsUnique) {
  ASSERT_TRUE(Run(InsertServer(L"uuid:a")));
  ASSERT_TRUE(Run(InsertRenderer(L"uuid:b")));
  EXPECT_FALSE(Run(InsertRenderer(L"uuid:a")));
  // Checking the code too tells this refusal from a statement that failed for another reason, such
  // as a misspelt column.
  EXPECT_EQ(19, database_.LastResult);
  std::vector<std::vector<std::wstring>> ids = {{L"1"}, {L"2"}};
  // Two ids and no third also show that the refused insert left no row behind.
  EXPECT_EQ(ids, Select(L"SELECT server_id FROM server_tbl ORDER BY uuid"));
  EXPECT_EQ(std::vector<std::vector<std::wstring>>{{L"2"}},
            Select(L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:b'"));
  // Columns an INSERT leaves out stay NULL: no default stands in for them.
  std::vector<TestDatabase::Row> absent = {{Cell(), Cell(), Cell(), Cell()}};
  // Read through db_ because a Cell can tell NULL from empty text.
  EXPECT_EQ(absent,
            db_.Query("SELECT mac_address, enable_collection, collection_status, next_check_time"
                      " FROM server_tbl WHERE uuid = 'uuid:b'"));
}

// SQLite does not find the text '1' equal to the number 1 in a column without a type, so the
// statements depend on the columns turning quoted codes into integers when they are stored.
TEST_F(ServerSchemaTest, CodesWrittenAsTextCompareAsNumbers) {
  ASSERT_TRUE(Run(InsertServer(L"uuid:a")));
  ASSERT_TRUE(Run(InsertServer(L"uuid:b")));
  // Only uuid:b, with id 2, is changed; the next two checks look at both sides of the condition.
  ASSERT_TRUE(Run(L"UPDATE server_tbl SET status = 0 WHERE server_id != 1"));
  std::vector<std::vector<std::wstring>> rows = {{L"1", L"http://10.0.0.2/desc.xml", L"1"}};
  EXPECT_EQ(rows, Select(L"SELECT server_id, description_uri, status FROM server_tbl WHERE uuid = "
                         L"'uuid:a'"));
  EXPECT_EQ("0", db_.Value("SELECT status FROM server_tbl WHERE uuid = 'uuid:b'"));
  std::vector<TestDatabase::Row> types = {{std::string("integer"), std::string("integer"),
                                           std::string("integer"), std::string("integer")}};
  EXPECT_EQ(types, db_.Query("SELECT typeof(status), typeof(enable_collection), "
                             "typeof(connection_status), typeof(server_id) FROM server_tbl "
                             "WHERE uuid = 'uuid:a'"));
}

// Two forms of the update, one finding the row by server_id and one by uuid, must agree: the time
// is cleared only where collection_status is 3 and connection_status was not 0.
TEST_F(ServerSchemaTest, NextCheckTimeIsClearedOnlyAfterAFailedCollection) {
  struct Case {
    const char* collectionStatus;
    const char* connectionStatus;
    Cell nextCheckTime;
  };
  const Cell kept("2030-01-01 00:00:00");
  // With a NULL collection_status the condition is NULL rather than true, so CASE takes its ELSE
  // branch and the time stays.
  for (const Case& c : {Case{"3", "5", Cell()}, Case{"3", "0", kept}, Case{"2", "5", kept},
                        Case{"NULL", "5", kept}}) {
    SCOPED_TRACE(std::string(c.collectionStatus) + " " + c.connectionStatus);
    db_.Exec("DELETE FROM server_tbl");
    // The codes are pasted in without quotes, so the entry "NULL" becomes an SQL NULL and not a
    // string.
    db_.Exec(std::string("INSERT INTO server_tbl (server_id, uuid, collection_status, "
                         "connection_status, next_check_time) VALUES (7, 'uuid:a', ") +
             c.collectionStatus + ", " + c.connectionStatus + ", '2030-01-01 00:00:00')");
    // An UPDATE evaluates its expressions on the row as it was, so CASE still sees
    // connection_status 5 although the same statement sets it to 0.
    ASSERT_TRUE(
        Run(L"UPDATE server_tbl SET connection_status = 0, next_check_time = CASE WHEN "
            L"collection_status IN (3 ) AND connection_status != 0 THEN NULL ELSE "
            L"next_check_time END WHERE server_id = '7'"));
    EXPECT_EQ(c.nextCheckTime, db_.Value("SELECT next_check_time FROM server_tbl"));
    // The first update has zeroed connection_status and may have cleared the time. Both are put
    // back so that the second form starts from the same row; collection_status was not touched.
    db_.Exec(std::string("UPDATE server_tbl SET connection_status = ") + c.connectionStatus +
             ", next_check_time = '2030-01-01 00:00:00'");
    ASSERT_TRUE(
        Run(L"UPDATE server_tbl SET \"connection_status\" = '0', \"status\" = '1', last_update "
            L"= datetime('now', 'localtime'), next_check_time = CASE WHEN collection_status == 3 "
            L"AND connection_status != 0 THEN NULL ELSE next_check_time END WHERE uuid = "
            L"'uuid:a'"));
    EXPECT_EQ(c.nextCheckTime, db_.Value("SELECT next_check_time FROM server_tbl"));
  }
}

// Each row but old-0 and old-2 misses one condition: old-1 is enabled, old-present has status 1,
// fresh is too recent, and for old-null the comparison NULL != 1 is not true.
TEST_F(ServerSchemaTest, ExpiryPicksAbsentStaleRowsNotEnabledForCollection) {
  db_.Exec(
      "INSERT INTO server_tbl (uuid, enable_collection, status, last_update) VALUES "
      "('old-0', 0, 0, '2001-05-06 07:08:09'), ('old-2', 2, 0, '2001-05-06 07:08:09'),"
      "('old-1', 1, 0, '2001-05-06 07:08:09'), ('old-null', NULL, 0, '2001-05-06 07:08:09'),"
      "('old-present', 0, 1, '2001-05-06 07:08:09')");
  ASSERT_TRUE(Run(InsertServer(L"fresh")));
  // Now fresh meets the other two conditions, so only its last_update can keep it out.
  ASSERT_TRUE(
      Run(L"UPDATE server_tbl SET status = 0, enable_collection = 0 WHERE uuid = "
          L"'fresh'"));
  // The cutoff is made by the database in local time, as last_update is. Both have the same
  // fixed-width form, so comparing them as text orders them by time.
  std::vector<std::vector<std::wstring>> cutoff =
      Select(L"SELECT datetime('now', 'localtime', '-3600 seconds')");
  ASSERT_EQ(1u, cutoff.size());
  EXPECT_TRUE(IsDateTime(cutoff[0][0])) << cutoff[0][0];
  std::vector<std::vector<std::wstring>> stamped =
      Select(L"SELECT last_update, typeof(last_update) FROM server_tbl WHERE uuid = 'fresh'");
  ASSERT_EQ(1u, stamped.size());
  EXPECT_TRUE(IsDateTime(stamped[0][0])) << stamped[0][0];
  // The column must leave the date as text, or the comparison with the quoted cutoff would no
  // longer be one of two texts.
  EXPECT_EQ(L"text", stamped[0][1]);
  std::vector<std::vector<std::wstring>> expiring = {{L"1", L"old-0"}, {L"2", L"old-2"}};
  EXPECT_EQ(expiring, Select(L"SELECT server_id, uuid FROM server_tbl WHERE enable_collection != "
                             L"1 AND status = 0 AND last_update < '" +
                             cutoff[0][0] + L"'"));
  // The ids are quoted in the list yet must match the integer server_id values.
  ASSERT_TRUE(Run(L"UPDATE server_tbl SET status = 2 WHERE server_id IN ('1', '2')"));
  std::vector<TestDatabase::Row> statuses = {{std::string("old-0")}, {std::string("old-2")}};
  EXPECT_EQ(statuses, db_.Query("SELECT uuid FROM server_tbl WHERE status = 2 ORDER BY uuid"));
}

TEST_F(ServerSchemaTest, CapabilitiesAreStoredAndReplacedByServerId) {
  // This row gets server_id 1, the id the capability rows below carry.
  ASSERT_TRUE(Run(InsertServer(L"uuid:a")));
  // The values are order, direction, protocolInfo and server_id. Order 0 occurs in both
  // directions, so it must not have to be unique for a server.
  for (const wchar_t* values :
       {L"'0', '0', 'http-get:*:audio/mpeg:*', '1'", L"'0', '1', '', '1'", L"'1', '1', 'x', '1'"}) {
    ASSERT_TRUE(Run(std::wstring(L"INSERT INTO server_capability_tbl ( \"capability_order\", "
                                 L"\"direction\", \"protocolInfo\", \"server_id\", last_update "
                                 L") VALUES ( ") +
                    values + L", datetime('now', 'localtime') )"));
  }
  EXPECT_EQ("3", db_.Value("SELECT count(*) FROM server_capability_tbl WHERE server_id = 1"));
  // An empty protocolInfo stays empty text; Cell("") would not equal the NULL of Cell().
  EXPECT_EQ(Cell(""), db_.Value("SELECT protocolInfo FROM server_capability_tbl WHERE "
                                "direction = 1 AND capability_order = 0"));
  // One statement with a quoted id clears the rows of both directions.
  ASSERT_TRUE(Run(L"DELETE FROM server_capability_tbl WHERE server_id = '1'"));
  EXPECT_EQ("0", db_.Value("SELECT count(*) FROM server_capability_tbl"));
}

}  // namespace
