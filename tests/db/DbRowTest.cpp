/*
 * Fills rows column by column and compares the SQL text built from them, character for character,
 * with the expected text. Column values, key columns and null columns are stored apart: an INSERT
 * lists values and keys, while an UPDATE sets values and null columns and uses the keys for its
 * WHERE clause. The failure tests preset their output strings and check that a builder returning
 * false has not changed them. The last test checks the comparison of column names by itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/DbRow.h"
#include "db/SqlBuilder.h"

namespace {

// Preset into output strings before a call that must fail. An empty string would not show whether
// the builder had cleared its output.
const wchar_t Untouched[] = L"untouched";

using Columns = std::vector<std::pair<std::wstring, std::wstring>>;

// A row, filled column by column, and the two statements it gives.
struct StatementCase {
  // Names the case in failure messages through SCOPED_TRACE.
  const char* what;
  bool stamped;  // a _DB_ROW_WITH_LASTUPDATE; otherwise a _DB_ROW_BASE
  Columns values;
  Columns keys;
  std::vector<std::wstring> nullColumns;
  std::wstring table;
  std::wstring insert;
  std::wstring update;
};

// Both row kinds are used through a base reference, as the handlers use them, so that
// each goes through its own overrides.
TEST(DbRowTest, RowsGiveTheirInsertAndUpdateTexts) {
  // The columns are given out of order on purpose: "status" is stored before "friendly_name" but
  // comes out after it. The table name reaches only the INSERT, so the case with table "t" still
  // expects an UPDATE of server_tbl.
  const StatementCase cases[] = {
      {"the worked example",
       true,
       {{L"status", L"1"}, {L"friendly_name", L"Den"}},
       {{L"uuid", L"uuid:0001"}},
       {},
       L"server_tbl",
       L"INSERT INTO server_tbl ( \"friendly_name\", \"status\", \"uuid\", last_update ) "
       L"VALUES ( 'Den', '1', 'uuid:0001', datetime('now', 'localtime') )",
       L"UPDATE server_tbl SET \"friendly_name\" = 'Den', \"status\" = '1', "
       L"last_update = datetime('now', 'localtime') WHERE \"uuid\" = 'uuid:0001'"},
      {"no keys: an UPDATE without a WHERE clause",
       true,
       {{L"status", L"1"}},
       {},
       {},
       L"t",
       L"INSERT INTO t ( \"status\", last_update ) VALUES ( '1', "
       L"datetime('now', 'localtime') )",
       L"UPDATE server_tbl SET \"status\" = '1', last_update = "
       L"datetime('now', 'localtime')"},
      {"null columns follow the values in an UPDATE and never appear in an INSERT",
       true,
       {{L"status", L"1"}},
       {{L"uuid", L"u"}},
       {L"next_check_time", L"mac_address"},
       L"server_tbl",
       L"INSERT INTO server_tbl ( \"status\", \"uuid\", last_update ) VALUES ( "
       L"'1', 'u', datetime('now', 'localtime') )",
       L"UPDATE server_tbl SET \"status\" = '1', \"next_check_time\" = NULL, "
       L"\"mac_address\" = NULL, last_update = datetime('now', 'localtime') "
       L"WHERE \"uuid\" = 'u'"},
      {"values and names are pasted as stored",
       false,
       {{L"friendly_name", L"Jo''s"}},
       {{L"uuid", L"a'b"}},
       {},
       L"server_tbl",
       L"INSERT INTO server_tbl ( \"friendly_name\", \"uuid\" ) VALUES ( 'Jo''s', 'a'b' )",
       L"UPDATE server_tbl SET \"friendly_name\" = 'Jo''s' WHERE \"uuid\" = 'a'b'"},
  };
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both rows are made anew for each case, so no column is carried over from the case before.
    _DB_ROW_BASE plain;
    _DB_ROW_WITH_LASTUPDATE stamped;
    // Both operands are lvalues, so the reference binds to the chosen object itself. A copy into a
    // base object would lose the overrides under test.
    _DB_ROW_BASE& row = c.stamped ? stamped : plain;
    for (const auto& column : c.values) row.values[column.first] = column.second;
    for (const auto& column : c.keys) row.keys[column.first] = column.second;
    row.nullColumns = c.nullColumns;

    std::wstring insert;
    ASSERT_TRUE(MakeInsertStatement(row, c.table, insert));
    EXPECT_EQ(insert, c.insert);
    std::wstring update;
    ASSERT_TRUE(MakeServerUpdateStatement(row, update));
    EXPECT_EQ(update, c.update);
  }
}

// The same kind of content as in the stamped cases, but neither statement may mention last_update.
// "b" is stored first and still comes out after "a".
TEST(DbRowTest, PlainRowWritesNoLastUpdate) {
  _DB_ROW_BASE row;
  row.values[L"b"] = L"2";
  row.values[L"a"] = L"1";
  row.keys[L"k"] = L"9";

  // The two lists must run in parallel, since an INSERT pairs them by position: "a" with '1', "b"
  // with '2', "k" with '9'.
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

  // One string serves both calls: the first must leave it untouched, so the second starts from the
  // same preset text.
  std::wstring statement = Untouched;
  EXPECT_FALSE(MakeInsertStatement(row, L"server_tbl", statement));
  EXPECT_EQ(statement, Untouched);
  EXPECT_FALSE(MakeServerUpdateStatement(row, statement));
  EXPECT_EQ(statement, Untouched);
}

// Keys only select a row and null columns do not count as values, so neither is enough for a
// statement. The stamped row must fail too: its last_update alone is no reason to write.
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

// False here means only that there are no keys. MakeServerUpdateStatement still succeeds for such
// a row and leaves the WHERE clause out, as the table of cases above shows.
TEST(DbRowTest, RowWithoutKeysBuildsNoWhereClause) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.values[L"status"] = L"1";

  std::wstring clause = Untouched;
  EXPECT_FALSE(row.BuildWhereClause(clause));
  EXPECT_EQ(clause, Untouched);
}

TEST(DbRowTest, KeysAreJoinedByAndInNameOrder) {
  _DB_ROW_BASE row;
  row.keys[L"uuid"] = L"u";
  row.keys[L"server_id"] = L"7";

  std::wstring clause;
  ASSERT_TRUE(row.BuildWhereClause(clause));
  // The clause begins with a space, so it can be appended directly to the end of a SET list.
  EXPECT_EQ(clause, L" WHERE \"server_id\" = '7' AND \"uuid\" = 'u'");
}

TEST(DbRowTest, RefilledRowReplacesValuesAndDropsRemovedColumns) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.keys[L"server_id"] = L"3";
  row.values[L"direction"] = L"0";
  row.values[L"capability_order"] = L"0";
  row.values[L"protocolInfo"] = L"x";
  // Assigning to a column again replaces its value, so the INSERT must show '1' and 'y' once each,
  // with no trace of '0' and 'x' for these columns.
  row.values[L"capability_order"] = L"1";
  row.values[L"protocolInfo"] = L"y";

  std::wstring insert;
  ASSERT_TRUE(MakeInsertStatement(row, L"server_capability_tbl", insert));
  EXPECT_EQ(insert,
            L"INSERT INTO server_capability_tbl ( \"capability_order\", \"direction\", "
            L"\"protocolInfo\", \"server_id\", last_update ) VALUES ( '1', '0', 'y', '3', "
            L"datetime('now', 'localtime') )");

  // The row stays usable after a statement was built from it. The next one reflects what is left:
  // no protocolInfo, and no WHERE clause once the keys are gone.
  row.values.erase(L"protocolInfo");
  row.keys.clear();
  std::wstring update;
  ASSERT_TRUE(MakeServerUpdateStatement(row, update));
  EXPECT_EQ(update,
            L"UPDATE server_tbl SET \"capability_order\" = '1', \"direction\" = '0', "
            L"last_update = datetime('now', 'localtime')");
}

// Column names order by their UTF-16 code units: every character above U+FFFF
// (surrogates D800-DFFF) sorts before U+E000-U+FFFF, unlike a UTF-32 comparison.
TEST(DbRowTest, ColumnOrderFollowsUtf16CodeUnits) {
  struct Case {
    std::wstring left;
    std::wstring right;
    bool less;
  };
  // In UTF-16 this character is D83D DE00. Its first unit D83D is below E000, so it sorts first,
  // although its code point 1F600 is the larger number.
  const std::wstring supplementary = L"\U0001F600";
  const std::wstring privateUse = L"\uE000";
  // Equal names must give false both ways, as an ordered container requires of its comparison. A
  // prefix sorts before the longer name, and "Z" (5A) and "_" (5F) sort before "a" (61), so case
  // is not folded.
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
