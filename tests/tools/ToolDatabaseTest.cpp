// How tevds finds, creates and refuses databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "tests/support/SqliteConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The bytes of a regular file; empty for anything else.
std::string ReadFile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A file at `path` that is no usable tevds database, and what tevds says about it.
struct BadDatabase {
  const char* name;
  void (*make)(const std::string& path);
  const char* problem;
};

const BadDatabase kBadDatabases[] = {
    {"Folder", [](const std::string& path) { mkdir(path.c_str(), 0755); },
     "is a folder, not a database file"},
    {"TextFile", [](const std::string& path) { WriteFile(path, std::string(2048, 'x')); },
     "file is not a database"},
    {"EmptyFile", [](const std::string& path) { WriteFile(path, ""); },
     "has no table server_tbl and server_capability_tbl (not a tevds database; give a new file "
     "to 'tevds search' to create one)"},
    {"OnlyServerTable",
     [](const std::string& path) {
       SqliteConnection(path, true, 0).Exec("CREATE TABLE server_tbl (uuid TEXT)");
     },
     "has no table server_capability_tbl"},
    {"OnlyCapabilityTable",
     [](const std::string& path) {
       SqliteConnection(path, true, 0).Exec("CREATE TABLE server_capability_tbl (x)");
     },
     "has no table server_tbl ("},
};

struct DatabaseCase {
  BadDatabase database;
  std::vector<std::string> command;
};

void PrintTo(const DatabaseCase& test, std::ostream* out) {
  *out << test.database.name << ": " << ToolRun::CommandLine(test.command);
}

std::string CaseName(const ::testing::TestParamInfo<DatabaseCase>& info) {
  return std::string(info.param.database.name) + "_" + info.param.command.front();
}

std::vector<DatabaseCase> EveryCommandOnEveryBadDatabase() {
  std::vector<DatabaseCase> cases;
  for (const BadDatabase& database : kBadDatabases) {
    cases.push_back({database, {"list"}});
    cases.push_back({database, {"check", "uuid:any"}});
    cases.push_back({database, {"search", "--seconds", "30"}});
  }
  return cases;
}

class ToolBadDatabaseTest : public ::testing::TestWithParam<DatabaseCase> {};

// Every command refuses the file with status 3 before it starts a search, and none
// changes it (search must not add its tables to a file that is not its own).
TEST_P(ToolBadDatabaseTest, IsRefusedWithItsProblem) {
  TempDir folder;
  const std::string path = folder.File("devices.db");
  GetParam().database.make(path);
  std::vector<std::string> args = GetParam().command;
  args.insert(args.begin() + 1, {"--db", path});

  const std::string before = ReadFile(path);

  ToolRun run(args);
  EXPECT_EQ(run.Wait(), 3) << run.Both();
  EXPECT_THAT(run.Err(), HasSubstr("tevds: database " + path + ": "));
  EXPECT_THAT(run.Err(), HasSubstr(GetParam().database.problem));
  EXPECT_THAT(run.Out(), Not(HasSubstr("searching")));
  EXPECT_EQ(ReadFile(path), before);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, ToolBadDatabaseTest,
                         ::testing::ValuesIn(EveryCommandOnEveryBadDatabase()), CaseName);

TEST(ToolDatabaseTest, ListAndCheckNeedAnExistingDatabase) {
  TempDir folder;
  const std::string path = folder.File("missing.db");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "--db", path}, {"check", "uuid:a", "--db", path}}) {
    ToolRun run(args);
    EXPECT_EQ(run.Wait(), 3) << run.Both();
    EXPECT_EQ(run.Err(),
              "tevds: database " + path + ": does not exist ('tevds search' creates it)\n");
    EXPECT_FALSE(Exists(path)) << args.front() << " created the database";
  }
}

TEST(ToolDatabaseTest, SearchCreatesTheDatabaseAndItsFoldersWithTheSchema) {
  TempDir folder;
  const std::string path = folder.File("new/sub/devices.db");
  ToolRun run({"search", "--db", path, "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("created the database " + path + "\n"));
  EXPECT_THAT(run.Out(), HasSubstr("no devices recorded\n"));
  const auto tables = SqliteConnection(path, false, 0)
                          .Query(
                              "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                              "IN ('server_tbl', 'server_capability_tbl') ORDER BY name");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0][0], "server_capability_tbl");
  EXPECT_EQ(tables[1][0], "server_tbl");
}

TEST(ToolDatabaseTest, SearchKeepsTheRowsOfAnExistingDatabase) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:kept', 'K', 1)");
  ToolRun run({"search", "--db", database.Path(), "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), Not(HasSubstr("created the database")));
  EXPECT_EQ(database.Value("SELECT friendly_name FROM server_tbl WHERE uuid = 'uuid:kept'"), "K");
}

TEST(ToolDatabaseTest, SearchSaysWhenTheDatabaseCannotBeCreated) {
  TempDir folder;
  WriteFile(folder.File("plain"), "a file, not a folder");
  const std::string path = folder.File("plain/devices.db");
  ToolRun run({"search", "--db", path, "--seconds", "1"});
  EXPECT_EQ(run.Wait(), 3) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: database " + path + ": cannot create: Not a directory\n");
}

// Without --db the tool uses the database the library would use: TEVDB_DATABASE.
TEST(ToolDatabaseTest, WithoutDbTheEnvironmentNamesTheDatabase) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:env', 'From env', 1)");
  ToolRun run({"list"}, {{"TEVDB_DATABASE", database.Path()}});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("From env"));
}

}  // namespace
