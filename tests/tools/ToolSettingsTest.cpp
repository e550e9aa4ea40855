// How tevds checks the settings file before it searches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A settings file whose third line is no registry line.
const char kBadSettings[] =
    "Windows Registry Editor Version 5.00\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL]\r\n"
    "dbrc = 5\r\n";

const char kGoodSettings[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL]\r\n"
    "\"dbrc\"=dword:00000005\r\n"
    "\"avcn\"=\"Test \\\"company\\\"\"\r\n";

// The bytes of `text` (ASCII here) as UTF-16LE with a byte order mark, as regedit
// writes them.
std::string Utf16Le(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

struct SettingsCase {
  const char* name;
  std::vector<std::string> command;
};

void PrintTo(const SettingsCase& test, std::ostream* out) {
  *out << ToolRun::CommandLine(test.command);
}

class ToolBadSettingsTest : public ::testing::TestWithParam<SettingsCase> {
 protected:
  std::vector<std::string> Args(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = GetParam().command;
    args.insert(args.end(), {"--db", database_.Path()});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir folder_;
  TestDatabase database_;
};

// The library would quietly use its defaults; the tool names the line instead, and
// starts no search.
TEST_P(ToolBadSettingsTest, AFileThatCannotBeParsedIsRefusedWithItsLine) {
  const std::string path = folder_.File("bad.reg");
  WriteFile(path, kBadSettings);
  ToolRun run(Args({"--settings", path}));
  EXPECT_EQ(run.Wait(), 4) << run.Both();
  EXPECT_THAT(run.Err(), HasSubstr("tevds: settings file " + path + ": line 3"));
  EXPECT_EQ(run.Out(), "");
}

TEST_P(ToolBadSettingsTest, TheFileOfTheEnvironmentIsCheckedToo) {
  const std::string path = folder_.File("bad.reg");
  WriteFile(path, kBadSettings);
  ToolRun run(Args({}), {{"TEVDS_REGISTRY_FILE", path}});
  EXPECT_EQ(run.Wait(), 4) << run.Both();
  EXPECT_THAT(run.Err(), HasSubstr("tevds: settings file " + path + ": line 3"));
}

TEST_P(ToolBadSettingsTest, AMissingSettingsFileIsRefused) {
  const std::string path = folder_.File("missing.reg");
  ToolRun run(Args({"--settings", path}));
  EXPECT_EQ(run.Wait(), 4) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: settings file " + path + ": No such file or directory\n");
}

// A bad --interface is a bad argument, and a search on an interface that is down
// would find nothing without a word: both are refused before anything is opened.
TEST_P(ToolBadSettingsTest, AnUnknownOrDownInterfaceIsRefused) {
  ASSERT_EQ(system("ip link set tv1 down"), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tv0,nosuch7", "no network interface 'nosuch7' on this machine"},
      {"tv1", "network interface 'tv1' is down: nothing can be found on it"},
      {"tv0,", "no network interface '' on this machine"},
  };
  for (const auto& test : cases) {
    for (const char* form : {"--interface", "-i"}) {
      ToolRun run(Args({form, test.first}));
      EXPECT_EQ(run.Wait(), 2) << run.Both();
      EXPECT_EQ(run.Err(), "tevds: --interface: " + test.second + "\n");
      EXPECT_EQ(run.Out(), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothSearchingCommands, ToolBadSettingsTest,
    ::testing::Values(SettingsCase{"search", {"search", "--seconds", "30"}},
                      SettingsCase{"check", {"check", "uuid:any", "--seconds", "30"}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(ToolSettingsTest, BadSettingsCreateNoDatabase) {
  TempDir folder;
  WriteFile(folder.File("bad.reg"), kBadSettings);
  ToolRun run({"search", "--db", folder.File("new.db"), "--settings", folder.File("bad.reg")});
  EXPECT_EQ(run.Wait(), 4) << run.Both();
  struct stat info;
  EXPECT_NE(stat(folder.File("new.db").c_str(), &info), 0);
}

// With --interface the library gets a copy of the settings with the interface value
// added; the copy of a UTF-16 file must parse as well as the file itself.
TEST(ToolSettingsTest, SettingsInEitherEncodingWorkWithAnInterface) {
  TempDir folder;
  WriteFile(folder.File("utf8.reg"), kGoodSettings);
  WriteFile(folder.File("utf16.reg"), Utf16Le(kGoodSettings));
  for (const char* name : {"utf8.reg", "utf16.reg"}) {
    ToolRun run({"search", "--db", folder.File("devices.db"), "--seconds", "1", "--settings",
                 folder.File(name), "--interface", "tv0"});
    EXPECT_EQ(run.Wait(), 0) << name << "\n" << run.Both();
    EXPECT_THAT(run.Out(), HasSubstr("settings " + folder.File(name) + ", interface tv0\n"));
  }
}

// What `tevds settings` says of a file, line by line: each mistake that the library
// would pass over without a word, with the warning's exit status.
struct MistakeCase {
  const char* name;
  std::string lines;  // after the library's key line
  std::string warning;
  int line = 3;  // the value's line
};

void PrintTo(const MistakeCase& test, std::ostream* out) { *out << test.name; }

class ToolSettingsMistakeTest : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(ToolSettingsMistakeTest, IsWarnedOfWithItsLine) {
  TempDir folder;
  const std::string path = folder.File("settings.reg");
  WriteFile(path,
            "Windows Registry Editor Version 5.00\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\"
            "TEVDsDLL]\r\n" +
                GetParam().lines);
  ToolRun run({"settings", "--settings", path});
  EXPECT_EQ(run.Wait(), 1) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: warning: settings file " + path + ": line " +
                           std::to_string(GetParam().line) + ": " + GetParam().warning + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ToolSettingsMistakeTest,
    ::testing::Values(
        MistakeCase{"MisspeltName", "\"dbrcc\"=dword:00000005\r\n",
                    "\"dbrcc\" is no setting of HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor "
                    "Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL (did you mean \"dbrc\"?)"},
        MistakeCase{"TextForANumber", "\"dbrc\"=\"5\"\r\n",
                    "\"dbrc\" holds a text (REG_SZ) where a number (dword:) is read: it counts as "
                    "absent, so the default 50 applies"},
        MistakeCase{"NumberForAText", "\"avcn\"=dword:00000001\r\n",
                    "\"avcn\" holds a number (dword:) where a text (REG_SZ) is read: it counts as "
                    "absent, so the default \"Velmor Corporation\" applies"},
        MistakeCase{"ExpandableText", "\"avmn\"=hex(2):41,00,00,00\r\n",
                    "\"avmn\" holds an expandable text (hex(2):) where a text (REG_SZ) is read: "
                    "it counts as absent, so the default \"Velmor Linkhaven SDK\" applies"},
        MistakeCase{"DecimalLookingDword", "\"drt\"=dword:86400\r\n",
                    "\"drt\"=dword:86400 is hexadecimal, as every dword of a .reg file: it means "
                    "549888; for 86400 write dword:00015180"},
        MistakeCase{"MisspeltKey",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Databse]\r\n\"Path\"=\"/x.db\"\r\n",
                    "tevds reads no key HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Databse (did you "
                    "mean HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Database?)",
                    4}),
    [](const ::testing::TestParamInfo<MistakeCase>& info) { return info.param.name; });

// Values that only look like mistakes: regedit's eight digits, a number below ten,
// names in another case, and the keys of other programs.
TEST(ToolSettingsTest, GoodValuesAreNotWarnedOf) {
  TempDir folder;
  const std::string path = folder.File("settings.reg");
  WriteFile(path,
            "Windows Registry Editor Version 5.00\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\"
            "TEVDsDLL]\r\n\"DRT\"=dword:00086400\r\n\"dbrc\"=dword:5\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Program]\r\n\"dbrcc\"=\"x\"\r\n");
  ToolRun run({"settings", "--settings", path});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_EQ(run.Err(), "");
  EXPECT_THAT(run.Out(), ContainsRegex("\n  drt +549888 +line 3 "));
  EXPECT_THAT(run.Out(), ContainsRegex("\n  dbrc +5 +line 4 "));
}

// examples/registry.reg holds every setting at its default: each row of the
// settings command comes from the file, with the value it has without one.
TEST(ToolSettingsTest, TheExampleFileHoldsEverySettingAtItsDefault) {
  ToolRun defaults({"settings"});
  ASSERT_EQ(defaults.Wait(), 0) << defaults.Both();
  ToolRun example(
      {"settings", "--settings", std::string(TEVDS_SOURCE_DIR) + "/examples/registry.reg"});
  ASSERT_EQ(example.Wait(), 0) << example.Both();
  EXPECT_EQ(example.Err(), "");
  std::istringstream expected(defaults.Out());
  std::istringstream actual(example.Out());
  std::string want;
  std::string got;
  std::getline(expected, want);
  std::getline(actual, got);
  size_t settings = 0;
  while (std::getline(expected, want) && std::getline(actual, got)) {
    if (want.find(" default ") == std::string::npos) {
      EXPECT_EQ(got, want);
      continue;
    }
    ++settings;
    const std::string wantValue = want.substr(0, want.find(" default "));
    EXPECT_EQ(got.substr(0, wantValue.size()), wantValue) << got;
    EXPECT_THAT(got.substr(wantValue.size()), ContainsRegex("^ line [0-9]+ ")) << got;
  }
  EXPECT_GT(settings, 0u);
}

// The search runs on with the defaults; with -v the library says so too, on the
// diagnostics output that --verbose turns on.
TEST(ToolSettingsTest, SearchWarnsOfMistakesAndRunsOn) {
  TempDir folder;
  const std::string path = folder.File("settings.reg");
  WriteFile(path,
            "Windows Registry Editor Version 5.00\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\"
            "TEVDsDLL]\r\n\"dbrc\"=\"5\"\r\n");
  const std::string warning =
      "tevds: warning: settings file " + path + ": line 3: \"dbrc\" holds a text";
  const std::string libraryNote = "\ntevds: the setting \"dbrc\" of HKEY_LOCAL_MACHINE";
  for (const bool verbose : {false, true}) {
    std::vector<std::string> args = {"search",     "--db", folder.File("devices.db"), "-n", "1",
                                     "--settings", path};
    if (verbose) args.push_back("-v");
    ToolRun run(args);
    EXPECT_EQ(run.Wait(), 0) << run.Both();
    EXPECT_THAT(run.Err(), StartsWith(warning));
    EXPECT_EQ(run.Err().find(libraryNote) != std::string::npos, verbose) << run.Err();
    EXPECT_THAT(run.Out(), HasSubstr("search stopped after 1 s"));
  }
}

TEST(ToolSettingsTest, AMissingDefaultFileMeansTheDefaults) {
  TempDir folder;
  const std::string path = folder.File("absent.reg");
  ToolRun run({"search", "--db", folder.File("devices.db"), "--seconds", "1"},
              {{"TEVDS_REGISTRY_FILE", path}});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("settings " + path + " (absent: defaults)\n"));
}

}  // namespace
