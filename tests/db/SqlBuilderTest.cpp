/*
 * Checks the text helpers for SQL by exact comparison: doubling apostrophes in place, joining
 * values into a quoted list, and placing the table name in an INSERT.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/SqlBuilder.h"

namespace {

TEST(SqlBuilderTest, EscapeQuotesDoublesEveryApostropheOnce) {
  struct Case {
    std::wstring text;
    std::wstring escaped;
  };
  // An apostrophe added by the escaping must not be doubled again: three in a row become six.
  const std::vector<Case> cases = {
      {L"", L""},
      {L"plain text", L"plain text"},
      {L"'", L"''"},
      {L"Jo's Den", L"Jo''s Den"},
      {L"''", L"''''"},
      {L"'a'", L"''a''"},
      {L"a'''b", L"a''''''b"},
      {L"x'y'z", L"x''y''z"},
  };
  for (const Case& c : cases) {
    std::wstring text = c.text;
    EscapeQuotes(text);
    EXPECT_EQ(text, c.escaped) << testing::PrintToString(c.text);
  }
}

TEST(SqlBuilderTest, MakeQuotedListQuotesAndSeparates) {
  // The string is reused without clearing, so each call must replace the earlier list. An empty
  // element keeps its place as ''.
  std::wstring text;
  ASSERT_TRUE(MakeQuotedList({L"4"}, text));
  EXPECT_EQ(text, L"'4'");
  ASSERT_TRUE(MakeQuotedList({L"4", L"9"}, text));
  EXPECT_EQ(text, L"'4', '9'");
  ASSERT_TRUE(MakeQuotedList({L"4", L"", L"12"}, text));
  EXPECT_EQ(text, L"'4', '', '12'");
}

// An empty list is reported by false, and the caller's text stays as it was.
TEST(SqlBuilderTest, MakeQuotedListOfNothingFails) {
  std::wstring text = L"untouched";
  EXPECT_FALSE(MakeQuotedList({}, text));
  EXPECT_EQ(text, L"untouched");
}

TEST(SqlBuilderTest, InsertStatementNamesTheGivenTable) {
  _DB_ROW_BASE row;
  row.values[L"a"] = L"1";
  std::wstring statement;
  ASSERT_TRUE(MakeInsertStatement(row, L"server_capability_tbl", statement));
  EXPECT_EQ(statement, L"INSERT INTO server_capability_tbl ( \"a\" ) VALUES ( '1' )");
}

}  // namespace
