/*
 * Runs tevdb against SQLite files and checks what its calls return, what they leave in LastResult
 * and what the file holds afterwards. The path comes from the registry: TestDatabase sets it for a
 * test and offers a second connection that looks at the file from outside, while DatabaseSetting
 * points the next Open elsewhere. Rows travel from ExecSQL through OnRow into RowRecorder, which
 * can also stop the query. An object must be opened with mode 1 before it runs statements, and
 * LastResult has to be read before the next call replaces it. Numbers compared with it are
 * SQLite's primary result codes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "db/tevdb.h"
#include "tests/support/fakes/AllocationFailure.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/recorders/StatementRecorder.h"

namespace {

// Names the database `data` for one test, written after the "Path"= of a registry
// file of its own, in place of the TestDatabase's ("-" removes the value).
class DatabaseSetting {
 public:
  // Has to be constructed before the Open it is meant for. The data goes in raw, so a test can
  // also write a value of the wrong type, such as a dword.
  explicit DatabaseSetting(const std::wstring& data) {
    registry_.SetRawUnder(RegistryFile::kDatabaseKey, L"Path", data);
  }

 private:
  RegistryFile registry_;
};

// `path` as the quoted text of a .reg file.
std::wstring Quoted(const std::string& path) {
  // Widens byte by byte, which is right for ASCII paths; a multi-byte character would come out as
  // several.
  return L"\"" + std::wstring(path.begin(), path.end()) + L"\"";
}

// How many of this process's file descriptors are open on `path`.
int OpenDescriptors(const std::string& path) {
  // Stays 0 when the directory cannot be listed, since the error goes into a code and not into an
  // exception.
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // A descriptor may be closed between the listing and this read; the link then reads as an
    // empty path, which matches nothing.
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
  }
  return count;
}

// Whether this process holds `path` open: Linux counts its descriptors; Windows
// cannot rename a file that SQLite holds open (it shares it for reading and writing
// only), so the file is renamed and put back.
bool HeldOpen(const std::string& path) {
#if defined(_WIN32)
  const std::string moved = path + ".moved";
  std::error_code error;
  std::filesystem::rename(path, moved, error);
  if (error) return true;
  // Without an error code on purpose of the check: if the file cannot be put back, the call throws
  // and the test fails here instead of later on a missing database.
  std::filesystem::rename(moved, path);
  return false;
#else
  return OpenDescriptors(path) > 0;
#endif
}

// Whether another connection gets the exclusive lock at once: no connection of
// tevdb holds any lock or transaction on `path`.
bool NoLockIsHeld(const std::string& path) {
  // In the rollback journal an exclusive lock is refused while another connection has so much as a
  // shared one, so a single attempt finds both readers and writers. The COMMIT gives the lock back
  // before the caller goes on.
  SqliteConnection other(path, false, 0);
  if (other.TryExec("BEGIN EXCLUSIVE") != 0) return false;
  other.Exec("COMMIT");
  return true;
}

using WideCell = std::optional<std::wstring>;

// Keeps every row as it arrives, telling NULL from the empty text; says stop after
// `stopAfter` rows.
class RowRecorder : public TevdbNotify {
 public:
  virtual ~RowRecorder() = default;
  bool OnRow(long columnCount, const wchar_t* const* values, const wchar_t* const* names) override {
    // The texts are copied into strings of the recorder's own, so a test can compare them after
    // the statement has ended.
    std::vector<WideCell> row;
    std::vector<std::wstring> rowNames;
    for (long column = 0; column < columnCount; ++column) {
      row.push_back(values[column] != nullptr ? WideCell(values[column]) : std::nullopt);
      rowNames.push_back(names[column]);
    }
    rows.push_back(row);
    this->names.push_back(rowNames);
    // The row just added counts already: with stopAfter 2 the first row gives 1 < 2 and the query
    // goes on, the second gives 2 < 2 and it stops with two rows kept.
    return rows.size() < stopAfter;
  }

  std::vector<std::vector<WideCell>> rows;
  std::vector<std::vector<std::wstring>> names;
  // The largest size_t, a number of rows no test reaches, so a recorder does not stop a query
  // unless told to.
  size_t stopAfter = static_cast<size_t>(-1);
};

class TevdbTest : public ::testing::Test {
 protected:
  // Built anew for each test, before its body runs, so the tables start empty and an Open in the
  // body finds this file.
  TestDatabase db_;
};

TEST_F(TevdbTest, OpenOfAMissingFileFailsAndCreatesNothing) {
  TempDir empty;
  // A missing file in an existing folder and a file in a missing folder must fail alike, with 14
  // (SQLITE_CANTOPEN).
  for (const std::string& path : {empty.File("missing.db"), empty.File("no/such/dir/x.db")}) {
    SCOPED_TRACE(path);
    DatabaseSetting setting(Quoted(path));
    tevdb database;
    EXPECT_FALSE(database.Open(1));
    EXPECT_EQ(14, database.LastResult);
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path()));
    // SQLite may put off touching a file until the first statement, so the folder is looked at
    // again after one. The failed Open must have left the object closed, hence 21 (SQLITE_MISUSE)
    // and no late creation.
    EXPECT_FALSE(database.ExecSQL(L"CREATE TABLE t (x)", nullptr));
    EXPECT_EQ(21, database.LastResult);
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path()));
  }
}

TEST_F(TevdbTest, AnUnsetEmptyOrMistypedSettingMeansTheDefaultFile) {
  const char kDefault[] = "/var/lib/tevds/tevds.db";
  // With a database at the default path Open would succeed, and the test would be working on the
  // machine's own data.
  if (std::filesystem::exists(kDefault)) {
    GTEST_SKIP() << "this machine has a database at " << kDefault;
  }
  // No value, an empty text, a number and an expandable string. The test's own database exists, so
  // a result of 14 shows that Open went to another path, one where no file is.
  for (const wchar_t* data : {L"-", L"\"\"", L"dword:00000001", L"hex(2):41,00,00,00"}) {
    SCOPED_TRACE(data);
    DatabaseSetting setting(data);
    tevdb database;
    EXPECT_FALSE(database.Open(1));
    EXPECT_EQ(14, database.LastResult);
  }
  EXPECT_FALSE(std::filesystem::exists(kDefault));
}

TEST_F(TevdbTest, OpensTheExistingFileReadWrite) {
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  EXPECT_EQ(0, database.LastResult);
  EXPECT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('uuid:1')", nullptr));
  // Read through the other connection while tevdb is still open: outside a transaction a change is
  // committed as soon as its statement ends.
  EXPECT_EQ("uuid:1", db_.Value("SELECT uuid FROM server_tbl"));
  EXPECT_TRUE(database.Close());
  EXPECT_EQ(0, database.LastResult);
}

TEST_F(TevdbTest, ModesOtherThanOneFailAndLeaveTheObjectClosed) {
  for (long mode : {0L, 2L, -1L}) {
    SCOPED_TRACE(mode);
    tevdb database;
    // Opened properly first, to show that a refused mode also gives up the connection the object
    // had, rather than leaving it in use.
    ASSERT_TRUE(database.Open(1));
    EXPECT_FALSE(database.Open(mode));
    EXPECT_EQ(21, database.LastResult);
    EXPECT_TRUE(NoLockIsHeld(db_.Path()));
    EXPECT_FALSE(database.ExecSQL(L"SELECT 1", nullptr));
  }
}

// Closed for its caller: the component may keep the connection for the thread's
// next Open, but it holds no lock meanwhile, opening again never adds a descriptor,
// and a file that is gone is not opened again.
TEST_F(TevdbTest, ConnectionIsClosedByCloseReopenAndDestructor) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: counts the process's open files in /proc/self/fd";
#endif
  {
    tevdb database;
    ASSERT_TRUE(database.Open(1));
    EXPECT_EQ(1, OpenDescriptors(db_.Path()));
    ASSERT_TRUE(database.Open(1));
    // Opening an open object replaces its connection; a second descriptor here would mean that the
    // first one leaked.
    EXPECT_EQ(1, OpenDescriptors(db_.Path()));
    EXPECT_TRUE(database.Close());
    // Zero or one: the connection may be kept for the thread. Whichever it is, the object counts
    // as closed, so the second Close below fails with 21.
    EXPECT_LE(OpenDescriptors(db_.Path()), 1);
    EXPECT_TRUE(NoLockIsHeld(db_.Path()));
    EXPECT_FALSE(database.Close());
    EXPECT_EQ(21, database.LastResult);
  }
  // These objects go without a Close, which leaves the work to the destructor. Their uuids differ
  // because the table refuses a repeated one.
  for (int round = 0; round < 3; ++round) {
    tevdb database;
    ASSERT_TRUE(database.Open(1));
    ASSERT_TRUE(database.ExecSQLEx(
        (L"INSERT INTO server_tbl (uuid) VALUES ('uuid:" + std::to_wstring(round) + L"')").c_str(),
        nullptr, 0, 0, nullptr));
    EXPECT_EQ(1, OpenDescriptors(db_.Path()));
  }
  EXPECT_LE(OpenDescriptors(db_.Path()), 1);
  // Nothing holds the file any more: another connection takes every lock at once.
  db_.Exec("BEGIN EXCLUSIVE; DELETE FROM server_tbl; COMMIT");
  // A kept connection would still work on the removed file. Open has to notice that the path is
  // empty, fail with 14 and create nothing.
  ASSERT_TRUE(std::filesystem::remove(db_.Path()));
  tevdb database;
  EXPECT_FALSE(database.Open(1));
  EXPECT_EQ(14, database.LastResult);
  EXPECT_FALSE(std::filesystem::exists(db_.Path()));
  EXPECT_EQ(0, OpenDescriptors(db_.Path()));
}

// The connection a thread kept is closed when the thread ends, on every system: the
// end of a thread that keeps one neither loses it nor frees it twice, and the test
// program still exits as any other does.
TEST_F(TevdbTest, AKeptConnectionIsClosedWhenItsThreadEnds) {
  for (int round = 0; round < 3; ++round) {
    std::thread worker([this, round] {
      tevdb database;
      ASSERT_TRUE(database.Open(1));
      const std::wstring insert =
          L"INSERT INTO server_tbl (uuid) VALUES ('uuid:" + std::to_wstring(round) + L"')";
      ASSERT_TRUE(database.ExecSQL(insert.c_str(), nullptr));
      ASSERT_TRUE(database.Close());
      // Asked inside the worker, because the end of the thread is what closes the connection.
      EXPECT_TRUE(HeldOpen(db_.Path())) << "Close keeps the connection for its thread";
    });
    worker.join();
    // Checked right after the join, once per round, so a connection left behind by one thread
    // cannot hide behind that of the next.
    EXPECT_FALSE(HeldOpen(db_.Path())) << "round " << round;
  }
  // Rounds 0, 1 and 2 each stored a row, so no insert was lost with its thread.
  EXPECT_EQ("3", db_.Value("SELECT count(*) FROM server_tbl"));
}

// A connection the component kept from an earlier Close is as a new one would be:
// the transaction left open was rolled back and the busy timeout is gone, so a
// locked database fails at once.
TEST_F(TevdbTest, AReopenedConnectionHasNoTransactionAndNoBusyTimeout) {
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  // Both leftovers are set up before the Close: a long timeout and a transaction with an
  // uncommitted row.
  ASSERT_TRUE(database.SetBusyTimeout(60000));
  ASSERT_TRUE(database.ExecSQL(L"BEGIN IMMEDIATE", nullptr));
  ASSERT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('a')", nullptr));
  ASSERT_TRUE(database.Close());
  ASSERT_TRUE(database.Open(1));
  // Zero rows: the insert of 'a' was undone and not committed by closing.
  EXPECT_EQ("0", db_.Value("SELECT count(*) FROM server_tbl"));
  DatabaseLock lock(db_.Path(), DatabaseLock::kImmediate);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('b')", nullptr));
  EXPECT_EQ(5, database.LastResult);
  // Half a minute lies well between the two outcomes: a new connection fails almost at once, one
  // that kept the timeout would wait for 60000 milliseconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "the busy timeout of the earlier Open still applied";
}

// A file put in place of the one opened before is opened afresh: nothing written
// goes to the old file, nothing read comes from it.
TEST_F(TevdbTest, AFileReplacedAtItsPathIsOpenedAfresh) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: Windows does not replace a file that another handle holds open";
#endif
  TempDir folder;
  const std::string replacement = folder.File("replacement.db");
  // The temporary connection closes at the end of this statement, so the file is complete and
  // unlocked before it is moved.
  SqliteConnection(replacement, true, 0)
      .Exec(
          "CREATE TABLE server_tbl (server_id INTEGER PRIMARY KEY, uuid TEXT);"
          "INSERT INTO server_tbl (uuid) VALUES ('in the new file')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  ASSERT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('old file')", nullptr));
  ASSERT_TRUE(database.Close());
  // The rename gives the path to another file while a connection kept by Close would still refer
  // to the old one. Comparing paths alone could not tell the two apart.
  std::filesystem::rename(replacement, db_.Path());
  ASSERT_TRUE(database.Open(1));
  ASSERT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('new')", nullptr));
  // Had the old file been used, its row 'old file' would turn up or 'new' would be missing.
  std::vector<TestDatabase::Row> expected = {{std::string("in the new file")},
                                             {std::string("new")}};
  EXPECT_EQ(expected, db_.Query("SELECT uuid FROM server_tbl ORDER BY server_id"));
}

// A statement the component keeps for its next run holds nothing between calls and
// follows changes of the schema made by others.
TEST_F(TevdbTest, ARepeatedStatementHoldsNoLockAndSeesSchemaChanges) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('a')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  // The second run repeats both texts, so it can take up statements kept from the first. The
  // capability table is empty, which leaves one row per run, and the lock check follows while the
  // object is still open.
  for (int run = 0; run < 2; ++run) {
    RowRecorder rows;
    ASSERT_TRUE(database.ExecSQL(L"SELECT * FROM server_capability_tbl", &rows));
    ASSERT_TRUE(database.ExecSQL(L"SELECT uuid FROM server_tbl", &rows));
    EXPECT_EQ(1u, rows.rows.size());
    EXPECT_TRUE(NoLockIsHeld(db_.Path()));
  }
  // Another connection changes the table behind the back of a statement that was prepared for five
  // columns.
  db_.Exec(
      "ALTER TABLE server_capability_tbl ADD COLUMN extra TEXT;"
      "INSERT INTO server_capability_tbl (server_id, extra) VALUES (1, 'x')");
  RowRecorder rows;
  ASSERT_TRUE(database.ExecSQL(L"SELECT * FROM server_capability_tbl", &rows));
  ASSERT_EQ(1u, rows.rows.size());
  // Five columns and the added one. The kept SELECT * must be prepared again, and its column count
  // taken anew, or the last value would be cut off.
  EXPECT_EQ(6u, rows.rows[0].size());
  EXPECT_EQ(WideCell(L"x"), rows.rows[0][5]);
}

TEST_F(TevdbTest, OperationsOnAClosedObjectFailWithMisuse) {
  tevdb database;
  EXPECT_FALSE(database.ExecSQL(L"SELECT 1", nullptr));
  EXPECT_EQ(21, database.LastResult);
  // Reset before the next call, so that the following 21 is that call's own and not left over from
  // the one before.
  database.LastResult = 0;
  EXPECT_FALSE(database.ExecSQLEx(L"SELECT 1", nullptr, 3, 1, nullptr));
  EXPECT_EQ(21, database.LastResult);
  database.LastResult = 0;
  EXPECT_FALSE(database.SetBusyTimeout(100));
  EXPECT_EQ(21, database.LastResult);
  database.LastResult = 0;
  EXPECT_FALSE(database.Close());
  EXPECT_EQ(21, database.LastResult);
}

TEST_F(TevdbTest, SetBusyTimeoutRefusesANegativeTime) {
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  EXPECT_FALSE(database.SetBusyTimeout(-1));
  EXPECT_EQ(21, database.LastResult);
  EXPECT_TRUE(database.SetBusyTimeout(0));
  EXPECT_EQ(0, database.LastResult);
  // A time beyond 32 bits exists only where `long` is wider than on Windows.
  if (sizeof(long) > 4) {
    // 2147483648 is one more than a 32-bit int can hold, and SQLite takes its timeout as an int.
    // Plainly narrowed it would turn negative, so the component has to accept the value without
    // passing on such a number.
    EXPECT_TRUE(database.SetBusyTimeout(static_cast<long>(2147483648LL)));
    EXPECT_EQ(0, database.LastResult);
  }
}

TEST_F(TevdbTest, RowsAndColumnNamesReachOnRowInOrder) {
  db_.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:b', 'Den', 1);"
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:a', '', 0);"
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES ('uuid:c', NULL, 2);");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  RowRecorder rows;
  ASSERT_TRUE(database.ExecSQL(
      L"SELECT server_id, uuid, friendly_name AS name, status FROM server_tbl ORDER BY server_id",
      &rows));
  // Integers arrive as text, the empty name stays a text and the NULL one has no value. The ids
  // follow the order of insertion, so a result sorted by uuid would fail.
  std::vector<std::vector<WideCell>> expected = {
      {WideCell(L"1"), WideCell(L"uuid:b"), WideCell(L"Den"), WideCell(L"1")},
      {WideCell(L"2"), WideCell(L"uuid:a"), WideCell(L""), WideCell(L"0")},
      {WideCell(L"3"), WideCell(L"uuid:c"), std::nullopt, WideCell(L"2")},
  };
  EXPECT_EQ(expected, rows.rows);
  // The third is the alias from the SELECT, not the column's name in the table, and the names come
  // along with each row.
  std::vector<std::wstring> names = {L"server_id", L"uuid", L"name", L"status"};
  ASSERT_EQ(3u, rows.names.size());
  for (const auto& rowNames : rows.names) EXPECT_EQ(names, rowNames);
}

TEST_F(TevdbTest, EmptyResultsAndEmptyTextsSucceed) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('uuid:1')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  RowRecorder rows;
  EXPECT_TRUE(database.ExecSQL(L"SELECT uuid FROM server_tbl WHERE uuid = 'none'", &rows));
  // Without a receiver the rows are dropped and the call still succeeds.
  EXPECT_TRUE(database.ExecSQL(L"SELECT uuid FROM server_tbl", nullptr));
  // Four texts without a statement and one whose query finds no row: none of them is an error, and
  // OnRow is not called.
  for (const wchar_t* text : {L"", L"  \n", L"-- nothing", L";;", L"SELECT 1 WHERE 0; "}) {
    EXPECT_TRUE(database.ExecSQL(text, &rows)) << text;
    EXPECT_EQ(0, database.LastResult);
  }
  EXPECT_TRUE(rows.rows.empty());
  // A null text is told apart from an empty one: it is misuse.
  EXPECT_FALSE(database.ExecSQL(nullptr, &rows));
  EXPECT_EQ(21, database.LastResult);
}

TEST_F(TevdbTest, OnRowReturningFalseStopsTheQuery) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('a'), ('b'), ('c')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  RowRecorder rows;
  rows.stopAfter = 2;
  // Stopping by choice still counts as a failure, with 4 (SQLITE_ABORT): two of the three rows are
  // delivered and the third is not.
  EXPECT_FALSE(database.ExecSQL(L"SELECT uuid FROM server_tbl", &rows));
  EXPECT_EQ(4, database.LastResult);
  EXPECT_EQ(2u, rows.rows.size());
}

TEST_F(TevdbTest, NonAsciiTextRoundTrips) {
  // Letters of two and three bytes in UTF-8, one character of four bytes that takes two units
  // where wchar_t has 16 bits, and a quote that the SQL text has to double.
  const std::wstring name = L"K\u00fcche \u65e5\u672c\u8a9e \U0001F3B5 O'Brien";
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  ASSERT_TRUE(
      database.ExecSQLEx(L"INSERT INTO server_tbl (uuid, friendly_name) VALUES ('uuid:\u00e9', "
                         L"'K\u00fcche \u65e5\u672c\u8a9e \U0001F3B5 O''Brien')",
                         nullptr, 0, 0, nullptr));
  // Looks at the stored UTF-8 from outside. A faulty conversion undone by its own reverse would
  // pass the read through tevdb below, but not this.
  EXPECT_EQ(u8"K\u00fcche \u65e5\u672c\u8a9e \U0001F3B5 O'Brien",
            db_.Value("SELECT friendly_name FROM server_tbl"));
  RowRecorder rows;
  ASSERT_TRUE(database.ExecSQL(
      L"SELECT friendly_name AS \"n\u00e4me\" FROM server_tbl WHERE uuid = 'uuid:\u00e9'", &rows));
  ASSERT_EQ(1u, rows.rows.size());
  EXPECT_EQ(WideCell(name), rows.rows[0][0]);
  // Column names are converted as the values are.
  EXPECT_EQ(L"n\u00e4me", rows.names[0][0]);
}

// A statement that must fail and the result it must leave. The result is the primary code: for a
// repeated uuid SQLite's extended code is 2067, and its low byte is 19 (2067 - 8 * 256).
struct FailureCase {
  const char* name;
  const wchar_t* statement;
  int32_t result;
};

class TevdbFailureTest : public TevdbTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TevdbFailureTest, ReportsThePrimaryResultCodeAndStaysUsable) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('uuid:1')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  EXPECT_FALSE(database.ExecSQL(GetParam().statement, nullptr));
  EXPECT_EQ(GetParam().result, database.LastResult);
  database.LastResult = 0;
  // Failing through ExecSQLEx must give the same code, although five retries are allowed.
  // LastResult is cleared first so that the code cannot be the one from ExecSQL.
  EXPECT_FALSE(database.ExecSQLEx(GetParam().statement, nullptr, 5, 1, nullptr));
  EXPECT_EQ(GetParam().result, database.LastResult);
  // Still the one row from the start: no failed statement left anything behind.
  EXPECT_EQ("1", db_.Value("SELECT count(*) FROM server_tbl"));
  EXPECT_TRUE(database.ExecSQL(L"SELECT 1", nullptr));
  EXPECT_EQ(0, database.LastResult);
}

// The duplicate relies on the row the test inserts first, the missing uuid on the column refusing
// NULL. In the last case both statements are valid alone, so it is their number that is refused.
INSTANTIATE_TEST_SUITE_P(
    Failures, TevdbFailureTest,
    ::testing::Values(
        FailureCase{"DuplicateUuid", L"INSERT INTO server_tbl (uuid) VALUES ('uuid:1')", 19},
        FailureCase{"MissingUuid", L"INSERT INTO server_tbl (status) VALUES (1)", 19},
        FailureCase{"SyntaxError", L"SELEC uuid FROM server_tbl", 1},
        FailureCase{"UnknownTable", L"SELECT * FROM no_such_tbl", 1},
        FailureCase{"UnknownColumn", L"UPDATE server_tbl SET no_such_column = 1", 1},
        FailureCase{"SecondStatement", L"SELECT 1; INSERT INTO server_tbl (uuid) VALUES ('uuid:2')",
                    21}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// One call runs one statement: a text holding a second one is refused before
// anything runs, so that a value that escaped its quotes cannot add a statement.
TEST_F(TevdbTest, ATextOfMoreThanOneStatementRunsNothing) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('uuid:1')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  // In each text the first statement is valid and would succeed alone. The second hides behind an
  // extra semicolon, a line break or a comment in some; in the last two it is not even SQL, and
  // the answer is still 21 and not the 1 of a syntax error.
  for (const wchar_t* text :
       {L"INSERT INTO server_tbl (uuid) VALUES ('a'); INSERT INTO server_tbl (uuid) VALUES ('b')",
        L"UPDATE server_tbl SET friendly_name = 'x'; DELETE FROM server_tbl",
        L"SELECT 1;;\n-- then\nDELETE FROM server_tbl",
        L"INSERT INTO server_tbl (uuid) VALUES ('a') /* and */; DROP TABLE server_tbl",
        L"UPDATE server_tbl SET friendly_name = 'x'; DELETE FROM server_tbl; --'",
        L"SELECT 1; SELEC 2", L"SELECT 1; x"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    for (bool withRetries : {false, true}) {
      database.LastResult = 0;
      EXPECT_FALSE(withRetries ? database.ExecSQLEx(text, nullptr, 3, 1, nullptr)
                               : database.ExecSQL(text, nullptr));
      EXPECT_EQ(21, database.LastResult);
    }
  }
  // The name is still NULL, so the leading UPDATE did not run either, and no row was added or
  // removed.
  std::vector<TestDatabase::Row> expected = {{std::string("uuid:1"), std::nullopt}};
  EXPECT_EQ(expected, db_.Query("SELECT uuid, friendly_name FROM server_tbl"));
}

TEST_F(TevdbTest, OneStatementMayEndInSemicolonsAndCommentsOrHoldThemInItsValues) {
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  // Splitting at semicolons would break these. In the second text the doubled quote belongs to the
  // value, so the DELETE behind it is stored as text and does not run.
  for (const wchar_t* text :
       {L"INSERT INTO server_tbl (uuid) VALUES ('a;b')",
        L"INSERT INTO server_tbl (uuid) VALUES "
        L"('c'' ; DELETE FROM server_tbl; --');",
        L"INSERT INTO server_tbl (uuid) VALUES ('d') ;; -- done",
        L"  /* first */ INSERT INTO server_tbl (uuid) VALUES ('e') /* last ; */",
        L";\n INSERT INTO server_tbl (uuid) VALUES ('f')\n-- ; DELETE FROM server_tbl"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    EXPECT_TRUE(database.ExecSQL(text, nullptr));
    EXPECT_EQ(0, database.LastResult);
  }
  std::vector<TestDatabase::Row> expected = {{std::string("a;b")},
                                             {std::string("c' ; DELETE FROM server_tbl; --")},
                                             {std::string("d")},
                                             {std::string("e")},
                                             {std::string("f")}};
  EXPECT_EQ(expected, db_.Query("SELECT uuid FROM server_tbl ORDER BY server_id"));
}

// After a trigger's RAISE(ROLLBACK) SQLite has undone the whole transaction; the
// changes the caller still sends as part of it must not be committed one by one.
TEST_F(TevdbTest, ChangesAfterSQLiteRolledBackTheTransactionAreRefusedUntilItEnds) {
  // The trigger makes the uuid 'x' a switch: inserting it inside a transaction undoes all of it,
  // from within SQLite and without a ROLLBACK from the caller.
  db_.Exec(
      "INSERT INTO server_tbl (uuid) VALUES ('old');"
      "CREATE TRIGGER refuse_x BEFORE INSERT ON server_tbl WHEN NEW.uuid = 'x' "
      "BEGIN SELECT RAISE(ROLLBACK, 'no x'); END;");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  struct Step {
    const wchar_t* statement;
    bool succeeds;
    int32_t result;
  };
  // Once 'x' has failed, SQLite commits statements one by one again, so 'b' would be stored
  // although the transaction it belonged to is gone. The component answers such changes with 4 but
  // lets the SELECT through. COMMIT fails with 1, as there is nothing to commit, yet it marks the
  // end, and 'c' is accepted.
  const Step steps[] = {
      {L"BEGIN IMMEDIATE", true, 0},
      {L"DELETE FROM server_tbl", true, 0},
      {L"INSERT INTO server_tbl (uuid) VALUES ('a')", true, 0},
      {L"INSERT INTO server_tbl (uuid) VALUES ('x')", false, 19},
      {L"INSERT INTO server_tbl (uuid) VALUES ('b')", false, 4},
      {L"UPDATE server_tbl SET status = 2", false, 4},
      {L"SELECT uuid FROM server_tbl", true, 0},
      {L"COMMIT", false, 1},
      // The transaction has ended: changes run again, each committed on its own.
      {L"INSERT INTO server_tbl (uuid) VALUES ('c')", true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(step.statement)));
    EXPECT_EQ(step.succeeds, database.ExecSQLEx(step.statement, nullptr, 2, 1, nullptr));
    EXPECT_EQ(step.result, database.LastResult);
  }
  // 'old' is back because its DELETE was undone with the rest; 'a' went the same way, 'b' was
  // refused and 'c' came after the end.
  std::vector<TestDatabase::Row> expected = {{std::string("old")}, {std::string("c")}};
  EXPECT_EQ(expected, db_.Query("SELECT uuid FROM server_tbl ORDER BY server_id"));

  // ROLLBACK ends a lost transaction too, and so does closing the connection.
  for (const wchar_t* ending : {L"ROLLBACK", L""}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(ending)));
    ASSERT_TRUE(database.ExecSQL(L"BEGIN IMMEDIATE", nullptr));
    EXPECT_FALSE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('x')", nullptr));
    // Refused as part of the lost transaction; were it stored, the last comparison of the test
    // would show 'd'.
    EXPECT_FALSE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('d')", nullptr));
    if (*ending != L'\0') {
      // The answer is not checked: SQLite has already ended the transaction itself. What counts is
      // that the next INSERT is accepted.
      database.ExecSQL(ending, nullptr);
    } else {
      ASSERT_TRUE(database.Open(1));
    }
    EXPECT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('e')", nullptr));
    // Makes room for the same uuid in the next round and restores the rows expected at the end.
    db_.Exec("DELETE FROM server_tbl WHERE uuid = 'e'");
  }
  EXPECT_EQ(expected, db_.Query("SELECT uuid FROM server_tbl ORDER BY server_id"));
}

// An ordinary failure inside a transaction undoes only its own statement.
TEST_F(TevdbTest, AFailedStatementInsideATransactionLeavesTheTransactionGoingOn) {
  db_.Exec("INSERT INTO server_tbl (uuid) VALUES ('a')");
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  ASSERT_TRUE(database.ExecSQL(L"BEGIN IMMEDIATE", nullptr));
  // A repeated uuid breaks a constraint, for which SQLite by default undoes the statement and
  // keeps the transaction open, unlike a trigger's ROLLBACK. The following INSERT must therefore
  // not be refused.
  EXPECT_FALSE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('a')", nullptr));
  EXPECT_EQ(19, database.LastResult);
  EXPECT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('b')", nullptr));
  EXPECT_TRUE(database.ExecSQL(L"COMMIT", nullptr));
  std::vector<TestDatabase::Row> expected = {{std::string("a")}, {std::string("b")}};
  EXPECT_EQ(expected, db_.Query("SELECT uuid FROM server_tbl ORDER BY server_id"));
}

TEST_F(TevdbTest, ClosingInsideATransactionRollsItBack) {
  {
    tevdb database;
    ASSERT_TRUE(database.Open(1));
    ASSERT_TRUE(database.ExecSQL(L"BEGIN IMMEDIATE", nullptr));
    ASSERT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('a')", nullptr));
    // The first transaction is ended by Close, the second by the destructor at the end of the
    // block; neither row may survive.
    ASSERT_TRUE(database.Close());
    ASSERT_TRUE(database.Open(1));
    ASSERT_TRUE(database.ExecSQL(L"BEGIN IMMEDIATE", nullptr));
    ASSERT_TRUE(database.ExecSQL(L"INSERT INTO server_tbl (uuid) VALUES ('b')", nullptr));
  }
  EXPECT_EQ("0", db_.Value("SELECT count(*) FROM server_tbl"));
}

TEST_F(TevdbTest, ObserverSeesEveryCallWithItsTextAndOutcome) {
  // Set up before the first call, so that the statement sent to the closed object is recorded as
  // well.
  StatementRecorder recorder;
  tevdb database;
  database.ExecSQL(L"SELECT 1", nullptr);
  ASSERT_TRUE(database.Open(1));
  const std::wstring twoStatements = L"INSERT INTO server_tbl (uuid) VALUES ('a'); SELECT 2";
  const std::wstring insert = L"INSERT INTO server_tbl (uuid) VALUES ('a')";
  database.ExecSQLEx(twoStatements.c_str(), nullptr, 3, 1, nullptr);
  database.ExecSQLEx(insert.c_str(), nullptr, 3, 1, nullptr);
  // The same text again: it was stored a moment ago, so this run fails with 19, and the record has
  // to show a different outcome for an equal text.
  database.ExecSQLEx(insert.c_str(), nullptr, 3, 1, nullptr);
  database.ExecSQL(nullptr, nullptr);
  database.ExecSQL(L"SELECT uuid FROM server_tbl", nullptr);
  // The refused pair is reported whole, not cut at its semicolon, and the null text is reported as
  // an empty one.
  std::vector<std::wstring> texts = {L"SELECT 1", twoStatements, insert,
                                     insert,      L"",           L"SELECT uuid FROM server_tbl"};
  EXPECT_EQ(texts, recorder.Statements());
  std::vector<std::pair<bool, int32_t>> outcomes;
  for (const auto& record : recorder.Records()) {
    outcomes.emplace_back(record.succeeded, record.result);
  }
  std::vector<std::pair<bool, int32_t>> expected = {{false, 21}, {false, 21}, {true, 0},
                                                    {false, 19}, {false, 21}, {true, 0}};
  EXPECT_EQ(expected, outcomes);
  // None of the failures was a busy database, so none of the three retries allowed was used for
  // them.
  EXPECT_EQ(0, recorder.BusyTries());
}

TEST_F(TevdbTest, ARecorderPutsBackTheObserverBeforeIt) {
  tevdb database;
  ASSERT_TRUE(database.Open(1));
  StatementRecorder outer;
  {
    StatementRecorder inner;
    database.ExecSQL(L"SELECT 1", nullptr);
    // While the inner recorder lives it takes the place of the outer one; the outer must not have
    // SELECT 1 in its list below.
    EXPECT_EQ(std::vector<std::wstring>{L"SELECT 1"}, inner.Statements());
  }
  database.ExecSQL(L"SELECT 2", nullptr);
  EXPECT_EQ(std::vector<std::wstring>{L"SELECT 2"}, outer.Statements());
}

// Each of the component's operations run out of memory at each of its allocations in
// turn: it fails with 7 (SQLITE_NOMEM), or succeeds, and no exception leaves it; the
// object stays usable. A table of the operations, each on an object opened (or not)
// while memory sufficed.
struct OperationCase {
  const char* name;
  bool opened;  // the object is open before the operation
  // Gets an object made for this round alone and returns what the tevdb call returned.
  std::function<bool(tevdb&, RowRecorder&)> operation;
};

class TevdbOutOfMemoryTest : public TevdbTest,
                             public ::testing::WithParamInterface<OperationCase> {};

TEST_P(TevdbOutOfMemoryTest, FailsWithNoMemoryAndStaysUsable) {
  const OperationCase& c = GetParam();
  // Round nth lets the nth allocation fail. An operation that makes 12 allocations fails one of
  // them in rounds 1 to 12; round 13 finds no thirteenth, so nothing fails, the operation must
  // succeed and the loop ends.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    // Stops a loop that would otherwise go on for good if an operation never got through without a
    // failed allocation.
    ASSERT_LT(nth, 1000);
    tevdb database;
    if (c.opened) {
      ASSERT_TRUE(database.Open(1));
    }
    RowRecorder rows;
    bool succeeded = false;
    bool failed = false;
    {
      // Confined to this block: the opening before it and the checks after it need memory
      // themselves and must not use up the count or be hit by the failure.
      AllocationFailure failure(nth);
      succeeded = c.operation(database, rows);
      failed = failure.Failed();
    }
    if (!failed) {
      EXPECT_TRUE(succeeded);
      break;
    }
    // Success in spite of a failed allocation is allowed, since SQLite can do without some of its
    // memory. A failure, though, must say 7 and nothing else.
    if (!succeeded) {
      EXPECT_EQ(7, database.LastResult);
    }
    // Whatever state the failure left, the object opens and runs statements again.
    ASSERT_TRUE(database.Open(1));
    // Opened again first, because the failed operation may have left the object open or closed.
    EXPECT_TRUE(database.ExecSQL(L"SELECT 1", nullptr));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TevdbOutOfMemoryTest,
    ::testing::Values(
        OperationCase{"Open", false, [](tevdb& d, RowRecorder&) { return d.Open(1); }},
        OperationCase{"SetBusyTimeout", true,
                      [](tevdb& d, RowRecorder&) { return d.SetBusyTimeout(100); }},
        OperationCase{"ExecSQL", true,
                      [](tevdb& d, RowRecorder& rows) {
                        // Two rows holding both texts and a NULL, so the failure also strikes
                        // while rows are converted and handed to OnRow.
                        return d.ExecSQL(L"SELECT 'a', NULL UNION ALL SELECT 'b', 'c'", &rows);
                      }},
        OperationCase{"ExecSQLEx", true,
                      [](tevdb& d, RowRecorder&) {
                        return d.ExecSQLEx(L"UPDATE server_tbl SET status = 1", nullptr, 2, 1,
                                           nullptr);
                      }},
        OperationCase{"Close", true, [](tevdb& d, RowRecorder&) { return d.Close(); }}),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return info.param.name; });

}  // namespace
