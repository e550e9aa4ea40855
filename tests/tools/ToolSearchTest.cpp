// tevds search: its course, its stops and its last table, on a network without
// devices (the namespace of the test has none).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::ContainsRegex;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The date and time of the day in front of every line.
const std::string kTime =
    "20[0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}";

TEST(ToolSearchTest, EndsAfterItsSecondsWithTheDeviceTable) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, device_type, status, connection_status)"
      " VALUES ('uuid:first', 'Row one', 0, 1, 0), ('uuid:old', 'Seen last week', 0, 1, 0)");
  ToolRun run({"search", "--db", database.Path(), "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), ContainsRegex("^" + kTime + "  searching for 1 s; database " +
                                       database.Path() + ", settings "));
  // The row of server_id 1 stays present (the library keeps it as it is), but it is
  // no device this search saw.
  EXPECT_THAT(run.Out(), ContainsRegex("\n" + kTime +
                                       "  search stopped after 1 s: 0 devices seen, 0 present\n\n"
                                       "STATUS "));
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
  EXPECT_THAT(run.Out(), HasSubstr("  searching again: 0 devices seen, 0 present\n"));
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
  ToolRun run({"search", "--db", database.Path(), "--seconds", "2"}, {{"TERM", "xterm"}},
              ToolRun::kTerminal);
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  const std::string out = run.Out();
  const std::string progress = "\r\033[Ksearching 1 s: 0 devices seen, 0 present (Ctrl-C stops)";
  EXPECT_THAT(out, HasSubstr(progress));
  EXPECT_THAT(out, ContainsRegex("\r\033\\[K" + kTime + "  search stopped after 2 s"));
  EXPECT_THAT(out.substr(out.find("search stopped")), Not(HasSubstr("\r")));
}

// A terminal that cannot take control sequences gets the plain lines of a pipe.
TEST(ToolSearchTest, WritesNoControlsToADumbTerminal) {
  for (const char* term : {"dumb", ""}) {
    TestDatabase database;
    ToolRun run({"search", "--db", database.Path(), "--seconds", "2"}, {{"TERM", term}},
                ToolRun::kTerminal);
    ASSERT_EQ(run.Wait(), 0) << run.Both();
    EXPECT_EQ(run.Out().find('\033'), std::string::npos) << "TERM=" << term;
    EXPECT_EQ(run.Out().find('\r'), std::string::npos) << "TERM=" << term;
    EXPECT_THAT(run.Out(), HasSubstr("search stopped after 2 s")) << "TERM=" << term;
  }
}

// The command of examples/tevds.service runs as a service runs it, until systemd
// stops it with SIGTERM, and then ends cleanly.
TEST(ToolSearchTest, TheServiceCommandRunsUntilTerminated) {
  std::ifstream unit(std::string(TEVDS_SOURCE_DIR) + "/examples/tevds.service");
  std::string line;
  std::vector<std::string> args;
  while (std::getline(unit, line)) {
    if (line.compare(0, 10, "ExecStart=") != 0) continue;
    std::istringstream words(line.substr(10));
    std::string word;
    words >> word;
    EXPECT_THAT(word, EndsWith("/tevds"));
    while (words >> word) args.push_back(word);
  }
  ASSERT_THAT(args,
              testing::ElementsAre("search", "--seconds", "0", "--db", "/var/lib/tevds/tevds.db"));
  TestDatabase database;
  args.back() = database.Path();
  ToolRun run(args);
  ASSERT_TRUE(run.WaitForOutput("searching until stopped")) << run.Both();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("search stopped on Terminated"));
}

}  // namespace
