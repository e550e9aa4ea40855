#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/DbRow.h"
#include "db/SqlBuilder.h"

namespace {

const wchar_t Untouched[] = L"untouched";

TEST(DbRowTest, WorkedExampleGivesInsertAndUpdateTexts) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.values[L"status"] = L"1";
  row.values[L"friendly_name"] = L"Den";
  row.keys[L"uuid"] = L"uuid:0001";

  std::wstring insert;
  ASSERT_TRUE(MakeInsertStatement(row, L"server_tbl", insert));
  EXPECT_EQ(insert,
            L"INSERT INTO server_tbl ( \"friendly_name\", \"status\", \"uuid\", last_update ) "
            L"VALUES ( 'Den', '1', 'uuid:0001', datetime('now', 'localtime') )");

  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update,
            L"UPDATE server_tbl SET \"friendly_name\" = 'Den', \"status\" = '1', "
            L"last_update = datetime('now', 'localtime') WHERE \"uuid\" = 'uuid:0001'");
}

TEST(DbRowTest, PlainRowWritesNoLastUpdate) {
  _DB_ROW_BASE row;
  row.values[L"b"] = L"2";
  row.values[L"a"] = L"1";
  row.keys[L"k"] = L"9";

  std::wstring columns;
  std::wstring values;
  ASSERT_TRUE(row.BuildInsertLists(columns, values));
  EXPECT_EQ(columns, L"\"a\", \"b\", \"k\"");
  EXPECT_EQ(values, L"'1', '2', '9'");

  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update, L"UPDATE server_tbl SET \"a\" = '1', \"b\" = '2' WHERE \"k\" = '9'");
}

// Builders that fail must leave what the caller had; checked through a base
// reference so that both row kinds go through their overrides.
void ExpectKeysOnlyRowBuildsNothing(const _DB_ROW_BASE& row) {
  std::wstring columns = Untouched;
  std::wstring values = Untouched;
  EXPECT_FALSE(row.BuildInsertLists(columns, values));
  EXPECT_EQ(columns, Untouched);
  EXPECT_EQ(values, Untouched);

  std::wstring setList = Untouched;
  EXPECT_FALSE(row.BuildSetList(setList));
  EXPECT_EQ(setList, Untouched);

  std::wstring statement = Untouched;
  EXPECT_FALSE(MakeInsertStatement(row, L"server_tbl", statement));
  EXPECT_EQ(statement, Untouched);
  EXPECT_FALSE(MakeServerUpdateStatement(row, statement));
  EXPECT_EQ(statement, Untouched);
}

TEST(DbRowTest, RowWithOnlyKeysOrNullColumnsYieldsNoStatement) {
  _DB_ROW_BASE plain;
  plain.keys[L"uuid"] = L"uuid:0001";
  plain.nullColumns.push_back(L"mac_address");
  ExpectKeysOnlyRowBuildsNothing(plain);

  _DB_ROW_WITH_LASTUPDATE stamped;
  stamped.keys[L"uuid"] = L"uuid:0001";
  stamped.nullColumns.push_back(L"mac_address");
  ExpectKeysOnlyRowBuildsNothing(stamped);
}

TEST(DbRowTest, RowWithoutKeysGivesUpdateWithoutWhereClause) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.values[L"status"] = L"1";

  std::wstring clause = Untouched;
  EXPECT_FALSE(row.BuildWhereClause(clause));
  EXPECT_EQ(clause, Untouched);

  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update,
            L"UPDATE server_tbl SET \"status\" = '1', last_update = "
            L"datetime('now', 'localtime')");

  std::wstring insert;
  ASSERT_TRUE(MakeInsertStatement(row, L"t", insert));
  EXPECT_EQ(insert,
            L"INSERT INTO t ( \"status\", last_update ) VALUES ( '1', "
            L"datetime('now', 'localtime') )");
}

TEST(DbRowTest, KeysAreJoinedByAndInNameOrder) {
  _DB_ROW_BASE row;
  row.keys[L"uuid"] = L"u";
  row.keys[L"server_id"] = L"7";

  std::wstring clause;
  ASSERT_TRUE(row.BuildWhereClause(clause));
  EXPECT_EQ(clause, L" WHERE \"server_id\" = '7' AND \"uuid\" = 'u'");
}

TEST(DbRowTest, NullColumnsFollowValuesInUpdateAndNeverAppearInInsert) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.values[L"status"] = L"1";
  row.keys[L"uuid"] = L"u";
  row.nullColumns.push_back(L"next_check_time");
  row.nullColumns.push_back(L"mac_address");

  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update,
            L"UPDATE server_tbl SET \"status\" = '1', \"next_check_time\" = NULL, "
            L"\"mac_address\" = NULL, last_update = datetime('now', 'localtime') "
            L"WHERE \"uuid\" = 'u'");

  std::wstring insert;
  ASSERT_TRUE(MakeInsertStatement(row, L"server_tbl", insert));
  EXPECT_EQ(insert,
            L"INSERT INTO server_tbl ( \"status\", \"uuid\", last_update ) VALUES ( "
            L"'1', 'u', datetime('now', 'localtime') )");
}

TEST(DbRowTest, RefilledRowReplacesValuesAndDropsRemovedColumns) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.keys[L"server_id"] = L"3";
  row.values[L"direction"] = L"0";
  row.values[L"capability_order"] = L"0";
  row.values[L"protocolInfo"] = L"x";
  row.values[L"capability_order"] = L"1";
  row.values[L"protocolInfo"] = L"y";

  std::wstring insert;
  ASSERT_TRUE(MakeInsertStatement(row, L"server_capability_tbl", insert));
  EXPECT_EQ(insert,
            L"INSERT INTO server_capability_tbl ( \"capability_order\", \"direction\", "
            L"\"protocolInfo\", \"server_id\", last_update ) VALUES ( '1', '0', 'y', '3', "
            L"datetime('now', 'localtime') )");

  row.values.erase(L"protocolInfo");
  row.keys.clear();
  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update,
            L"UPDATE server_tbl SET \"capability_order\" = '1', \"direction\" = '0', "
            L"last_update = datetime('now', 'localtime')");
}

TEST(DbRowTest, BuilderPastesValuesAndNamesAsStored) {
  _DB_ROW_BASE row;
  row.values[L"friendly_name"] = L"Jo''s";
  row.keys[L"uuid"] = L"a'b";

  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update, L"UPDATE server_tbl SET \"friendly_name\" = 'Jo''s' WHERE \"uuid\" = 'a'b'");
}

// Column names order by their UTF-16 code units: every character above U+FFFF
// (surrogates D800-DFFF) sorts before U+E000-U+FFFF, unlike a UTF-32 comparison.
TEST(DbRowTest, ColumnOrderFollowsUtf16CodeUnits) {
  struct Case {
    std::wstring left;
    std::wstring right;
    bool less;
  };
  const std::wstring supplementary = L"\U0001F600";
  const std::wstring privateUse = L"\uE000";
  const std::vector<Case> cases = {
      {L"a", L"b", true},
      {L"b", L"a", false},
      {L"a", L"a", false},
      {L"", L"a", true},
      {L"a", L"", false},
      {L"ab", L"abc", true},
      {L"Z", L"a", true},
      {L"_", L"a", true},
      {supplementary, privateUse, true},
      {privateUse, supplementary, false},
      {supplementary, L"\uFFFD", true},
      {L"x" + supplementary, L"x" + supplementary + L"a", true},
  };
  Utf16Less less;
  for (const Case& c : cases) {
    EXPECT_EQ(less(c.left, c.right), c.less)
        << testing::PrintToString(c.left) << " < " << testing::PrintToString(c.right);
  }
}

}  // namespace
