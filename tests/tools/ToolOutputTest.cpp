// A closed output or a failing write ends every command with a message and exit
// status 1, and a search whose reader has gone ends at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct OutputCase {
  ToolRun::Output output;
  const char* problem;
};

void PrintTo(const OutputCase& test, std::ostream* out) {
  *out << (test.output == ToolRun::kFull ? "/dev/full" : "closed pipe");
}

class ToolOutputFailureTest : public ::testing::TestWithParam<OutputCase> {
 protected:
  TestDatabase database_;
};

TEST_P(ToolOutputFailureTest, EndsEveryCommandWithStatusOne) {
  database_.Exec("INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:a', 'A', 1)");
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"search", "--help"},
      {"list", "--db", database_.Path()},
      {"list", "--json", "--db", database_.Path()},
      {"show", "uuid:a", "--db", database_.Path()},
      {"settings"},
      {"search", "--seconds", "1", "--db", database_.Path()},
  };
  for (const std::vector<std::string>& args : commands) {
    ToolRun run(args, {}, GetParam().output);
    EXPECT_EQ(run.Wait(), 1) << ToolRun::CommandLine(args) << "\n" << run.Both();
    EXPECT_THAT(run.Err(), StartsWith("tevds: standard output")) << ToolRun::CommandLine(args);
    EXPECT_THAT(run.Err(), HasSubstr(GetParam().problem)) << ToolRun::CommandLine(args);
  }
}

INSTANTIATE_TEST_SUITE_P(ClosedOrFull, ToolOutputFailureTest,
                         ::testing::Values(OutputCase{ToolRun::kFull, "No space left on device"},
                                           OutputCase{ToolRun::kClosed, ""}));

// `tevds search | head -3`: the reader goes away while the search has nothing to
// print, and the search stops then, not when its time is up.
TEST(ToolOutputTest, ASearchEndsWhenItsReaderGoesAway) {
  TestDatabase database;
  ToolRun run({"search", "--seconds", "60", "--db", database.Path()});
  ASSERT_TRUE(run.WaitForOutput("searching for 60 s")) << run.Both();
  const auto closed = std::chrono::steady_clock::now();
  run.CloseOutput();
  EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 1) << run.Both();
  EXPECT_LT(std::chrono::steady_clock::now() - closed, std::chrono::seconds(10));
  EXPECT_EQ(run.Err(), "tevds: standard output was closed: the search was stopped\n");
}

}  // namespace
