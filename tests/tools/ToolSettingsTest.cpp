// How tevds checks the settings file before it searches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;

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

TEST_P(ToolBadSettingsTest, AnUnknownInterfaceIsRefused) {
  ToolRun run(Args({"--interface", "tv0,nosuch7"}));
  EXPECT_EQ(run.Wait(), 4) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: --interface: no network interface 'nosuch7' on this machine\n");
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

TEST(ToolSettingsTest, AMissingDefaultFileMeansTheDefaults) {
  TempDir folder;
  const std::string path = folder.File("absent.reg");
  ToolRun run({"search", "--db", folder.File("devices.db"), "--seconds", "1"},
              {{"TEVDS_REGISTRY_FILE", path}});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("settings " + path + " (absent: defaults)\n"));
}

}  // namespace
