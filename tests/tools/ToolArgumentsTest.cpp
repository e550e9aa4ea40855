// The command line of tevds: help texts and the messages for bad arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The synopsis is compared with the start of the output only, so a case may give just the first
// words. Cases that end in a newline also pin the end of the usage line, so an option added to
// that command must be added here.
struct HelpCase {
  std::vector<std::string> args;
  std::string synopsis;
};

// GoogleTest finds this overload by the type of its argument and uses it to show a failing case as
// a command line. It must stay in the namespace of HelpCase to be found.
void PrintTo(const HelpCase& help, std::ostream* out) { *out << ToolRun::CommandLine(help.args); }

class ToolHelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ToolHelpTest, PrintsTheHelpOnStandardOutput) {
  ToolRun run(GetParam().args);
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), StartsWith(GetParam().synopsis));
  EXPECT_THAT(run.Out(), HasSubstr("exit status:"));
  // Help that was asked for is a normal result: status 0 and nothing on standard error. The run
  // without arguments below expects the reverse, with the usage on standard error and status 2.
  EXPECT_EQ(run.Err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, ToolHelpTest,
    ::testing::Values(
        HelpCase{{"--help"}, "usage: tevds COMMAND [OPTIONS]\n       tevds --version\n"},
        HelpCase{{"help"}, "usage: tevds COMMAND"},
        HelpCase{{"search", "--help"},
                 "usage: tevds search [--db FILE] [--settings FILE.reg] [--seconds N] "
                 "[--poll SECONDS] [--interface NAME] [--verbose] [--json]\n"},
        HelpCase{{"list", "-h"},
                 "usage: tevds list [--db FILE] [--settings FILE.reg] [--all] [--type TYPE] "
                 "[--status STATUS] [--json]\n"},
        HelpCase{{"show", "-h"},
                 "usage: tevds show [--db FILE] [--settings FILE.reg] [--json] UDN\n"},
        HelpCase{{"check", "--help"},
                 "usage: tevds check [--db FILE] [--settings FILE.reg] [--seconds N] "
                 "[--interface NAME] [--verbose] UDN\n"},
        HelpCase{{"forget", "--help"},
                 "usage: tevds forget [--db FILE] [--settings FILE.reg] UDN\n"},
        HelpCase{{"settings", "--help"}, "usage: tevds settings [--settings FILE.reg]\n"},
        HelpCase{{"help", "check"}, "usage: tevds check"},
        // Help wins over whatever else the line holds, even a missing argument.
        HelpCase{{"check", "--bogus-later", "--help"}, "usage: tevds check"}));

// The one-letter forms of the options that gssdp-discover has too.
TEST(ToolCommandLineTest, HelpNamesTheShortOptions) {
  ToolRun run({"search", "--help"});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  // Each text begins and ends with a newline, so the option must stand alone on its line, indented
  // by two spaces, with its description elsewhere.
  for (const char* names :
       {"\n  -n, --seconds N\n", "\n  -i, --interface NAME\n", "\n  -v, --verbose\n"}) {
    EXPECT_THAT(run.Out(), HasSubstr(names));
  }
}

// The man page is written from the same specs as the help: every option of every
// command is in it.
TEST(ToolCommandLineTest, TheManPageHoldsEveryOption) {
  // Without the page each check below would fail for the same reason, so the test stops here and
  // shows the path.
  std::ifstream file(TEVDS_MAN_PAGE);
  ASSERT_TRUE(file) << TEVDS_MAN_PAGE;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The commands are listed by hand, so a new one is compared with the man page only once it is
  // added here.
  for (const char* command : {"search", "list", "show", "check", "forget", "settings"}) {
    ToolRun help({command, "--help"});
    ASSERT_EQ(help.Wait(), 0) << help.Both();
    EXPECT_THAT(page, HasSubstr(".SS " + std::string(command) + "\n")) << command;
    std::istringstream lines(help.Out());
    std::string line;
    while (std::getline(lines, line)) {
      // Option lines are known by two spaces and a hyphen at their start. Usage, description and
      // blank lines are passed over, so a change of this indentation in the help must be followed
      // here.
      if (line.compare(0, 3, "  -") != 0) continue;
      std::string escaped;
      // Drops the two spaces and writes each hyphen as the man page source does, with a backslash
      // before it: "  -n, --seconds N" becomes "\-n, \-\-seconds N".
      for (const char c : line.substr(2))
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      // The leading ".B " and the closing newline make the whole line count, so an option that is
      // only the beginning of a longer one in the page does not pass for it.
      EXPECT_THAT(page, HasSubstr(".B " + escaped + "\n")) << command << ": " << line;
    }
  }
}

TEST(ToolCommandLineTest, WithoutArgumentsPrintsTheCommandsAndFails) {
  ToolRun run({});
  // The same status as for a bad argument, so a script that calls the tool with an empty command
  // line sees a failure.
  EXPECT_EQ(run.Wait(), 2);
  EXPECT_EQ(run.Out(), "");
  EXPECT_THAT(run.Err(), StartsWith("usage: tevds COMMAND"));
  EXPECT_THAT(run.Err(), HasSubstr("search"));
  EXPECT_THAT(run.Err(), HasSubstr("list"));
  EXPECT_THAT(run.Err(), HasSubstr("check"));
}

TEST(ToolCommandLineTest, VersionIsPrinted) {
  ToolRun run({"--version"});
  EXPECT_EQ(run.Wait(), 0);
  // Only the program name is compared, so a new version number needs no change here.
  EXPECT_THAT(run.Out(), StartsWith("tevds "));
  ToolRun help({"--help"});
  EXPECT_EQ(help.Wait(), 0);
  // The line break is part of the text looked for, so wrapping this paragraph of the help
  // differently fails the test.
  EXPECT_THAT(help.Out(), HasSubstr("'tevds --version' prints\nthe version."));
}

// The message is held without the leading "tevds: " and the final newline, which the test adds to
// each case.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const UsageCase& usage, std::ostream* out) {
  *out << ToolRun::CommandLine(usage.args);
}

class ToolUsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Each bad command line ends with status 2 and one line on standard error, before
// anything is opened, created or searched.
TEST_P(ToolUsageErrorTest, NamesTheProblem) {
  ToolRun run(GetParam().args);
  EXPECT_EQ(run.Wait(), 2) << run.Both();
  EXPECT_EQ(run.Out(), "");
  // The whole of standard error is compared, so a second line or a usage text printed after the
  // message would fail.
  EXPECT_EQ(run.Err(), "tevds: " + GetParam().message + "\n");
}

// The cases also fix how short options are read. "-nx" is -n with the value 'x', and the complaint
// about the value uses the long name --seconds, while a missing value is reported under the name
// as typed, -n. "-vx" is refused as a whole. "-n 1 --seconds 2" counts as one option given twice.
// An empty value, as in "--db=" or "" after --seconds, is treated like a missing one, and 2147484
// is one more than the largest number of seconds the message allows.
INSTANTIATE_TEST_SUITE_P(
    BadArguments, ToolUsageErrorTest,
    ::testing::Values(
        UsageCase{{"find"}, "no command 'find' (see 'tevds --help')"},
        UsageCase{{"help", "find"}, "help: no command 'find' (see 'tevds --help')"},
        UsageCase{{"help", "list", "check"}, "help: takes one command name"},
        UsageCase{{"list", "--bogus"}, "list: unknown option --bogus (see 'tevds list --help')"},
        UsageCase{{"list", "-x"}, "list: unknown option -x (see 'tevds list --help')"},
        UsageCase{{"search", "-vx"}, "search: unknown option -vx (see 'tevds search --help')"},
        UsageCase{{"search", "-n"}, "search: -n needs a value (N) (see 'tevds search --help')"},
        UsageCase{{"search", "-nx"},
                  "search: --seconds wants a whole number of seconds from 0 to 2147483, not "
                  "'x' (see 'tevds search --help')"},
        UsageCase{{"search", "-n", "1", "--seconds", "2"},
                  "search: --seconds is given twice (see 'tevds search --help')"},
        UsageCase{{"list", "--type", "tv"},
                  "list: --type is one of server, renderer, not 'tv' (see 'tevds list --help')"},
        UsageCase{{"list", "--status", "gone"},
                  "list: --status is one of present, absent, expired, not 'gone' (see 'tevds list "
                  "--help')"},
        UsageCase{{"show"}, "show: missing UDN (see 'tevds show --help')"},
        UsageCase{{"forget"}, "forget: missing UDN (see 'tevds forget --help')"},
        UsageCase{{"settings", "extra"},
                  "settings: unexpected argument 'extra' (see 'tevds settings --help')"},
        UsageCase{{"list", "--db"}, "list: --db needs a value (FILE) (see 'tevds list --help')"},
        UsageCase{{"list", "--db="}, "list: --db needs a value (FILE) (see 'tevds list --help')"},
        UsageCase{{"list", "--db", "a.db", "--db=b.db"},
                  "list: --db is given twice (see 'tevds list --help')"},
        UsageCase{{"list", "--all=yes"}, "list: --all takes no value (see 'tevds list --help')"},
        UsageCase{{"list", "extra"}, "list: unexpected argument 'extra' (see 'tevds list --help')"},
        UsageCase{{"check"}, "check: missing UDN (see 'tevds check --help')"},
        UsageCase{{"check", "uuid:a", "uuid:b"},
                  "check: unexpected argument 'uuid:b' (see 'tevds check --help')"},
        UsageCase{{"search", "--seconds", "ten"},
                  "search: --seconds wants a whole number of seconds from 0 to 2147483, not "
                  "'ten' (see 'tevds search --help')"},
        UsageCase{{"search", "--seconds=-1"},
                  "search: --seconds wants a whole number of seconds from 0 to 2147483, not "
                  "'-1' (see 'tevds search --help')"},
        UsageCase{{"search", "--poll", "2147484"},
                  "search: --poll wants a whole number of seconds from 0 to 2147483, not "
                  "'2147484' (see 'tevds search --help')"},
        UsageCase{{"search", "--poll", "1.5"},
                  "search: --poll wants a whole number of seconds from 0 to 2147483, not "
                  "'1.5' (see 'tevds search --help')"},
        UsageCase{{"check", "uuid:a", "--seconds", ""},
                  "check: --seconds needs a value (N) (see 'tevds check --help')"}));

}  // namespace
