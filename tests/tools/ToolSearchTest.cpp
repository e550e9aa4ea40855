// tevds search: its course, its stops and its last table, on a network without
// devices (the namespace of the test has none).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(ToolSearchTest, EndsAfterItsSecondsWithTheDeviceTable) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, device_type, status, connection_status)"
      " VALUES ('uuid:first', 'Row one', 0, 1, 0), ('uuid:old', 'Seen last week', 0, 1, 0)");
  ToolRun run({"search", "--db", database.Path(), "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), ContainsRegex("^[0-9:.]{12}  searching for 1 s; database " +
                                       database.Path() + ", settings "));
  EXPECT_THAT(run.Out(), ContainsRegex("\n[0-9:.]{12}  search stopped after 1 s: 0 devices seen, "
                                       "1 recorded present\n\nSTATUS "));
  // The library marks every row but the first absent when its search starts, and
  // nobody answered.
  EXPECT_THAT(run.Out(), HasSubstr("\nabsent   server  Seen last week  -   -    0 capabilities "
                                   "collected       0     0  uuid:old\n"));
  EXPECT_EQ(run.Err(), "");
}

TEST(ToolSearchTest, StopsCleanlyOnInterruptAndTermination) {
  for (const int signal : {SIGINT, SIGTERM}) {
    TestDatabase database;
    ToolRun run({"search", "--db", database.Path()});
    ASSERT_TRUE(run.WaitForOutput("searching until stopped (Ctrl-C)")) << run.Both();
    run.Signal(signal);
    ASSERT_EQ(run.Wait(), 0) << run.Both();
    EXPECT_THAT(run.Out(), HasSubstr(std::string("search stopped on ") + strsignal(signal)));
    EXPECT_THAT(run.Out(), HasSubstr("\nno devices recorded\n"));
  }
}

TEST(ToolSearchTest, SearchesAgainEveryPollInterval) {
  TestDatabase database;
  ToolRun run({"search", "--db", database.Path(), "--seconds", "3", "--poll", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("  searching again: 0 devices seen, 0 recorded present\n"));
}

// Output that is not a terminal gets plain lines only: no progress line.
TEST(ToolSearchTest, WritesNoTerminalControlsIntoAPipe) {
  TestDatabase database;
  ToolRun run({"search", "--db", database.Path(), "--seconds", "2"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_EQ(run.Out().find('\r'), std::string::npos);
  EXPECT_EQ(run.Out().find('\033'), std::string::npos);
}

// On a terminal one progress line is kept up to date, and erased before every
// other line, so that it never mixes with them.
TEST(ToolSearchTest, KeepsAProgressLineOnATerminal) {
  TestDatabase database;
  ToolRun run({"search", "--db", database.Path(), "--seconds", "2"}, {}, ToolRun::kTerminal);
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  const std::string out = run.Out();
  const std::string progress =
      "\r\033[Ksearching 1 s: 0 devices seen, 0 recorded present (Ctrl-C stops)";
  EXPECT_THAT(out, HasSubstr(progress));
  EXPECT_THAT(out, ContainsRegex("\r\033\\[K[0-9:.]{12}  search stopped after 2 s"));
  EXPECT_THAT(out.substr(out.find("search stopped")), Not(HasSubstr("\r")));
}

}  // namespace
