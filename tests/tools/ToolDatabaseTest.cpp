// How tevds finds, creates and refuses databases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/MountedFolder.h"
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

// A tevds database whose tables read well but one of whose index pages is
// overwritten: only a check of the whole file finds it.
void MakeDamagedDatabase(const std::string& path) {
  int pageSize = 0;
  int indexPage = 0;
  {
    SqliteConnection db(path, true, 0);
    db.Exec(ReadFile(std::string(TEVDS_SOURCE_DIR) + "/schema/server.sql"));
    db.Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
        " INSERT INTO server_tbl (uuid, friendly_name, root_uuid, status)"
        " SELECT 'uuid:' || i, printf('%.100c', 'x'), 'uuid:' || i, 1 FROM n");
    pageSize = std::stoi(*db.Query("PRAGMA page_size")[0][0]);
    indexPage = std::stoi(
        *db.Query("SELECT rootpage FROM sqlite_master WHERE name = 'server_tbl_root_uuid'")[0][0]);
  }
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(indexPage - 1) * pageSize + 8);
  file << std::string(64, '\xff');
}

// A tevds database whose two indexes of server_tbl have swapped their pages: each
// page is sound, so PRAGMA quick_check finds nothing, but the uuid index no longer
// holds the stored UDNs, and a second row for one of them would be let in.
void MakeIndexOutOfStep(const std::string& path) {
  SqliteConnection db(path, true, 0);
  db.Exec(ReadFile(std::string(TEVDS_SOURCE_DIR) + "/schema/server.sql"));
  db.Exec(
      "INSERT INTO server_tbl (uuid, root_uuid, status) VALUES ('uuid:a', 'uuid:r', 1),"
      " ('uuid:b', 'uuid:r', 1);"
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET rootpage = (SELECT sum(rootpage) FROM sqlite_master WHERE name IN"
      " ('sqlite_autoindex_server_tbl_1', 'server_tbl_root_uuid')) - rootpage"
      " WHERE name IN ('sqlite_autoindex_server_tbl_1', 'server_tbl_root_uuid');"
      "PRAGMA writable_schema = OFF;");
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
    {"DamagedIndex", MakeDamagedDatabase, "is damaged (PRAGMA quick_check: On tree page "},
    {"IndexOutOfStep", MakeIndexOutOfStep,
     "is damaged (PRAGMA integrity_check: row 1 missing from index server_tbl_root_uuid); "
     "repair it, or give 'tevds search' a new file"},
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

// A file larger than the size up to which the whole check runs gets the quick one,
// which still finds a damaged page. (The file is made large without taking the room:
// SQLite reads only as many pages as its header counts.)
TEST(ToolDatabaseTest, ALargeFileGetsTheQuickCheck) {
  TempDir folder;
  const std::string path = folder.File("devices.db");
  for (const auto make : {MakeDamagedDatabase, MakeIndexOutOfStep}) {
    unlink(path.c_str());
    make(path);
    ASSERT_EQ(truncate(path.c_str(), (128 << 20) + 1), 0);

    ToolRun run({"list", "--db", path});
    if (make == MakeDamagedDatabase) {
      EXPECT_EQ(run.Wait(), 3) << run.Both();
      EXPECT_THAT(run.Err(), HasSubstr("is damaged (PRAGMA quick_check: On tree page "));
    } else {
      EXPECT_EQ(run.Wait(), 0) << run.Both();
    }
  }
  ToolRun help({"list", "--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_THAT(help.Out(), HasSubstr("(PRAGMA integrity_check;\n    quick_check for a file of more "
                                    "than 128 MiB)\n"));
}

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

// In WAL mode, so that plain readers (sqlite3 without a time-out) never fail while
// the library writes.
TEST(ToolDatabaseTest, SearchCreatesTheDatabaseWithTheSchemaInWalMode) {
  TempDir folder;
  const std::string path = folder.File("devices.db");
  ToolRun run({"search", "--db", path, "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("created the database " + path + "\n"));
  EXPECT_THAT(run.Out(), HasSubstr("no devices recorded\n"));
  SqliteConnection db(path, false, 0);
  const auto tables = db.Query(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
      "IN ('server_tbl', 'server_capability_tbl') ORDER BY name");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0][0], "server_capability_tbl");
  EXPECT_EQ(tables[1][0], "server_tbl");
  EXPECT_EQ(db.Query("PRAGMA journal_mode")[0][0], "wal");
}

// The README's command that makes a database from the schema, run as it stands (with
// a path of the test's): the tables are there, in WAL mode, and tevds takes the file.
TEST(ToolDatabaseTest, TheReadmeRecipeMakesADatabaseInWalMode) {
  const std::string readme = ReadFile(std::string(TEVDS_SOURCE_DIR) + "/README.md");
  const std::string path = "/var/lib/tevds/tevds.db";
  const size_t schema = readme.find(" < schema/server.sql\n");
  ASSERT_NE(schema, std::string::npos);
  const size_t start = readme.rfind('\n', schema) + 1;
  std::string recipe = readme.substr(start, schema + 20 - start);
  ASSERT_EQ(recipe.compare(0, 8, "sqlite3 "), 0) << recipe;
  TempDir folder;
  const size_t at = recipe.find(path);
  ASSERT_NE(at, std::string::npos) << recipe;
  recipe.replace(at, path.size(), folder.File("devices.db"));

  ASSERT_EQ(std::system(
                ("cd " + std::string(TEVDS_SOURCE_DIR) + " && " + recipe + " >/dev/null").c_str()),
            0)
      << recipe;

  SqliteConnection db(folder.File("devices.db"), false, 0);
  EXPECT_EQ(db.Query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('server_tbl', 'server_capability_tbl')")[0][0],
            "2");
  EXPECT_EQ(db.Query("PRAGMA journal_mode")[0][0], "wal");
  ToolRun run({"list", "--db", folder.File("devices.db")});
  EXPECT_EQ(run.Wait(), 0) << run.Both();
}

// A writer holding the database's exclusive lock (a commit in progress) keeps no
// reader of a database tevds made from reading, even a reader that does not wait.
TEST(ToolDatabaseTest, ReadersOfACreatedDatabaseNeverMeetALock) {
  TempDir folder;
  const std::string path = folder.File("devices.db");
  ToolRun run({"search", "--db", path, "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  SqliteConnection writer(path, false, 0);
  writer.Exec("BEGIN EXCLUSIVE; INSERT INTO server_tbl (uuid, status) VALUES ('uuid:w', 1)");
  SqliteConnection reader(path, false, 0);
  EXPECT_EQ(reader.TryExec("SELECT COUNT(*) FROM server_tbl"), 0);
  writer.Exec("COMMIT");
}

// The library keeps the journal mode of a database that tevds did not create.
TEST(ToolDatabaseTest, SearchLeavesTheJournalModeOfAnExistingDatabase) {
  TestDatabase database;
  ToolRun run({"search", "--db", database.Path(), "--seconds", "1"});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_EQ(database.Value("PRAGMA journal_mode"), "delete");
}

// A mistyped folder is a mistake to report, not a folder to make.
TEST(ToolDatabaseTest, SearchCreatesNoFolders) {
  TempDir folder;
  const std::string path = folder.File("typo/dir/devices.db");
  ToolRun run({"search", "--db", path, "--seconds", "1"});
  EXPECT_EQ(run.Wait(), 3) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: database " + path + ": cannot create: folder " +
                           folder.File("typo/dir") + ": No such file or directory\n");
  EXPECT_FALSE(Exists(folder.File("typo")));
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

// Without --db the tool uses the database the library would use: the one that the
// settings file names.
TEST(ToolDatabaseTest, WithoutDbTheSettingsNameTheDatabase) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:set', 'From settings',"
      " 1)");
  TempDir folder;
  const std::string settings = folder.File("settings.reg");
  WriteFile(settings,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Database]\r\n\"Path\"=\"" +
                database.Path() + "\"\r\n");
  for (const std::map<std::string, std::string>& environment :
       {std::map<std::string, std::string>{{"TEVDS_REGISTRY_FILE", settings}},
        std::map<std::string, std::string>{}}) {
    std::vector<std::string> args = {"list"};
    if (environment.empty()) args.insert(args.end(), {"--settings", settings});
    ToolRun run(args, environment);
    EXPECT_EQ(run.Wait(), 0) << run.Both();
    EXPECT_THAT(run.Out(), HasSubstr("From settings"));
  }
}

// As root, only a read-only mount keeps the tool from writing; the library's writes
// would all fail, so both searching commands refuse the file.
TEST(ToolDatabaseTest, SearchAndCheckRefuseADatabaseThatCannotBeWritten) {
  TempDir folder;
  const std::string path = folder.File("devices.db");
  SqliteConnection(path, true, 0)
      .Exec(ReadFile(std::string(TEVDS_SOURCE_DIR) + "/schema/server.sql") +
            "INSERT INTO server_tbl (uuid, status) VALUES ('uuid:ro', 1);");
  ReadOnlyMount mount(folder.Path());
  ASSERT_TRUE(mount.mounted());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", "--seconds", "30"},
        std::vector<std::string>{"check", "uuid:ro", "--seconds", "30"}}) {
    std::vector<std::string> command = args;
    command.insert(command.end(), {"--db", path});
    ToolRun run(command);
    EXPECT_EQ(run.Wait(), 3) << run.Both();
    EXPECT_EQ(run.Err(), "tevds: database " + path + ": can be read but not written\n");
    EXPECT_THAT(run.Out(), Not(HasSubstr("searching")));
  }
}

}  // namespace
