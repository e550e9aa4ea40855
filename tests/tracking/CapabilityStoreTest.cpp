#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "db/tevdb.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/recorders/StatementRecorder.h"
#include "tracking/CapabilityStore.h"

namespace {

// An engine with only the database settings that storage reads.
class StorageEngine : public DeviceSearcherImplBase {
 public:
  StorageEngine() {
    // With no retries a busy or failing statement is tried once, which keeps the expected records
    // short. The tests of retrying and stopping raise these values themselves.
    dbRetryCount = 0;
    dbRetryInterval = 1;
  }
  // The searching side is inert: the tests pass this engine straight to the storage functions and
  // start no search.
  long StartSearch(_IDeviceSearcherEvent*) override { return 1; }
  long StopSearch() override { return 1; }
  void PolingDiscovery() override {}
  void WorkerThreadMain() override {}
  void HandleDeviceArrival(const wchar_t*) override {}
  void HandleDeviceDeparture(const wchar_t*) override {}
};

using Entries = std::vector<std::wstring>;

// Gives the expected INSERT to the letter, so a change of column order or quoting shows up.
// Direction 0 is Sink and 1 is Source. The entry goes in as it stands, so a caller expecting a
// quote must double it: it's is passed as it''s.
std::wstring InsertText(const wchar_t* order, const wchar_t* direction, const wchar_t* entry,
                        const wchar_t* serverId) {
  return std::wstring(
             L"INSERT INTO server_capability_tbl ( \"capability_order\", \"direction\", "
             L"\"protocolInfo\", \"server_id\", last_update ) VALUES ( '") +
         order + L"', '" + direction + L"', '" + entry + L"', '" + serverId +
         L"', datetime('now', 'localtime') )";
}

class CapabilityStoreTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a database
  // that did not open.
  void SetUp() override { ASSERT_TRUE(database_.Open(1)); }
  void TearDown() override { database_.Close(); }

  // The rows of one server as direction|order|entry, in insertion order.
  std::vector<std::string> Rows(const std::string& serverId) const {
    std::vector<std::string> rows;
    for (const TestDatabase::Row& row : testDatabase_.Query(
             "SELECT direction, capability_order, protocolInfo FROM server_capability_tbl "
             "WHERE server_id = " +
             serverId + " ORDER BY rowid")) {
      // A database NULL appears as the word NULL and an empty entry as nothing after the last bar,
      // as in 1|0| for an empty first Source entry.
      rows.push_back(row[0].value_or("NULL") + "|" + row[1].value_or("NULL") + "|" +
                     row[2].value_or("NULL"));
    }
    return rows;
  }

  // Every stored row has a last_update in the form of datetime().
  void ExpectStamped() const {
    // Counts the rows that break the rule and expects none. An empty table passes as well, so this
    // says something only after rows were stored.
    EXPECT_EQ(
        testDatabase_
            .Value("SELECT count(*) FROM server_capability_tbl WHERE last_update IS NULL "
                   "OR last_update NOT GLOB "
                   "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'")
            .value(),
        "0");
  }

  // Members are destroyed in reverse order: database_ goes first, and testDatabase_ outlives
  // everything that works with it.
  TestDatabase testDatabase_;
  StatementRecorder recorder_;
  StorageEngine engine_;
  tevdb database_;
};

// Source is the earlier argument, yet Sink is written first. The order restarts for each
// direction: x and y get 0 and 1, then z gets 0 again.
TEST_F(CapabilityStoreTest, SinkEntriesComeFirstEachDirectionCountingFromZero) {
  EXPECT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"z"}, Entries{L"x", L"y"}), 0);

  EXPECT_EQ(recorder_.Statements(),
            (Entries{InsertText(L"0", L"0", L"x", L"7"), InsertText(L"1", L"0", L"y", L"7"),
                     InsertText(L"0", L"1", L"z", L"7")}));
  EXPECT_EQ(Rows("7"), (std::vector<std::string>{"0|0|x", "0|1|y", "1|0|z"}));
  ExpectStamped();
}

// An order number is used up by a stored row, not by an attempt. Sink x is refused at 0, so y
// takes 0; Source z takes 0, x is refused at 1 and w takes 1. The call still returns 0, so a
// caller does not learn of refused entries from it.
TEST_F(CapabilityStoreTest, FailedInsertLosesOnlyItsEntryAndFreesItsOrder) {
  // RAISE(ABORT) undoes the one statement that fired it and leaves earlier rows alone.
  testDatabase_.Exec(
      "CREATE TRIGGER reject_x BEFORE INSERT ON server_capability_tbl "
      "WHEN NEW.protocolInfo = 'x' BEGIN SELECT RAISE(ABORT, 'rejected'); END;");

  EXPECT_EQ(
      StoreCapabilities(database_, L"7", engine_, Entries{L"z", L"x", L"w"}, Entries{L"x", L"y"}),
      0);

  std::vector<StatementRecorder::Record> records = recorder_.Records();
  // Five entries, five statements: a refused entry is not tried again.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].text, InsertText(L"0", L"0", L"x", L"7"));
  EXPECT_FALSE(records[0].succeeded);
  EXPECT_EQ(records[1].text, InsertText(L"0", L"0", L"y", L"7"));
  EXPECT_EQ(records[3].text, InsertText(L"1", L"1", L"x", L"7"));
  EXPECT_FALSE(records[3].succeeded);
  EXPECT_EQ(records[4].text, InsertText(L"1", L"1", L"w", L"7"));
  EXPECT_EQ(Rows("7"), (std::vector<std::string>{"0|0|y", "1|0|z", "1|1|w"}));
}

// Doubling the quotes belongs to the statement and must not reach the row: two quotes become four
// in the text and read back as two. Empty entries and surrounding spaces are stored, not dropped
// or trimmed.
TEST_F(CapabilityStoreTest, EntriesAreStoredAsTheyAreAndQuotedOnceInTheStatement) {
  EXPECT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"", L" a b "},
                              Entries{L"http-get:*:audio/x-it's:*", L"''"}),
            0);

  Entries statements = recorder_.Statements();
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[0], InsertText(L"0", L"0", L"http-get:*:audio/x-it''s:*", L"7"));
  EXPECT_EQ(statements[1], InsertText(L"1", L"0", L"''''", L"7"));
  EXPECT_EQ(Rows("7"), (std::vector<std::string>{"0|0|http-get:*:audio/x-it's:*", "0|1|''", "1|0|",
                                                 "1|1| a b "}));
}

TEST_F(CapabilityStoreTest, NoEntriesWriteNothing) {
  EXPECT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{}, Entries{}), 0);
  EXPECT_TRUE(recorder_.Statements().empty());
}

TEST_F(CapabilityStoreTest, ReplaceDeletesTheServersRowsThenStoresTheNewOnes) {
  ASSERT_EQ(
      StoreCapabilities(database_, L"7", engine_, Entries{L"old-a", L"old-b"}, Entries{L"old-c"}),
      0);
  ASSERT_EQ(StoreCapabilities(database_, L"8", engine_, Entries{L"other"}, Entries{}), 0);
  // Drops the inserts that prepared the rows, so the comparison below sees just what
  // ReplaceCapabilities sent.
  recorder_.Clear();

  EXPECT_EQ(ReplaceCapabilities(engine_, database_, L"7", Entries{L"new"}, Entries{}), 0);

  // There is no BEGIN or COMMIT here: ReplaceCapabilities opens no transaction of its own, and
  // CommitCapabilities is the one that does.
  EXPECT_EQ(recorder_.Statements(),
            (Entries{L"DELETE FROM server_capability_tbl WHERE server_id = '7'",
                     InsertText(L"0", L"1", L"new", L"7")}));
  EXPECT_EQ(Rows("7"), std::vector<std::string>{"1|0|new"});
  EXPECT_EQ(Rows("8"), std::vector<std::string>{"1|0|other"});
}

// Empty lists are a valid new state, not a reason to do nothing: the DELETE is still sent, whereas
// StoreCapabilities with empty lists sends no statement.
TEST_F(CapabilityStoreTest, ReplaceWithEmptyListsDeletesEveryRowOfTheServer) {
  ASSERT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"a", L"b"}, Entries{L"c"}), 0);
  ASSERT_EQ(StoreCapabilities(database_, L"8", engine_, Entries{L"other"}, Entries{}), 0);
  recorder_.Clear();

  EXPECT_EQ(ReplaceCapabilities(engine_, database_, L"7", Entries{}, Entries{}), 0);

  EXPECT_EQ(recorder_.Statements(),
            Entries{L"DELETE FROM server_capability_tbl WHERE server_id = '7'"});
  EXPECT_TRUE(Rows("7").empty());
  EXPECT_EQ(Rows("8"), std::vector<std::string>{"1|0|other"});
}

TEST_F(CapabilityStoreTest, FailedDeleteKeepsTheOldRowsAndInsertsNothing) {
  ASSERT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"old"}, Entries{}), 0);
  testDatabase_.Exec(
      "CREATE TRIGGER keep_rows BEFORE DELETE ON server_capability_tbl "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  recorder_.Clear();

  // The result 1 tells a failed DELETE apart from refused inserts, which leave 0. Stopping here
  // keeps old and new rows from being mixed.
  EXPECT_EQ(ReplaceCapabilities(engine_, database_, L"7", Entries{L"new"}, Entries{L"new"}), 1);

  std::vector<StatementRecorder::Record> records = recorder_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].succeeded);
  EXPECT_EQ(Rows("7"), std::vector<std::string>{"1|0|old"});
}

// The engine's retry settings reach every statement: a busy database is tried
// dbRetryCount more times.
TEST_F(CapabilityStoreTest, BusyDatabaseIsTriedAgainAsTheEngineSays) {
  engine_.dbRetryCount = 2;
  DatabaseLock lock(testDatabase_.Path(), DatabaseLock::kImmediate);

  EXPECT_EQ(ReplaceCapabilities(engine_, database_, L"7", Entries{L"a"}, Entries{}), 1);
  // One first try and two retries of the DELETE; no insert follows, since the DELETE failed.
  EXPECT_EQ(recorder_.BusyTries(), 3);
  recorder_.Clear();

  EXPECT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"a"}, Entries{L"b"}), 0);
  // Two entries with three tries each. The call returns 0 although neither was stored, the same as
  // for entries refused by a trigger.
  EXPECT_EQ(recorder_.BusyTries(), 6);
  lock.Release();
  EXPECT_TRUE(Rows("7").empty());
}

// A stop signalled while an insert waits for a busy database ends its retries at once,
// and the entries after it are not tried.
TEST_F(CapabilityStoreTest, SignalledStopEndsTheRetriesAndTheListAtOnce) {
  // With this many retries and so long an interval, the call can end in reasonable time only
  // through the stop.
  engine_.dbRetryCount = 50;
  engine_.dbRetryInterval = 60000;
  // A manual-reset event, not yet signalled. Once set it stays set, so each later check of it sees
  // the stop as well.
  engine_.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(engine_.stopEvent, nullptr);
  DatabaseLock lock(testDatabase_.Path(), DatabaseLock::kImmediate);
  // Waits for the first busy try before signalling, so the stop arrives during the insert and not
  // before the call. The limit of 30 seconds keeps the thread from hanging if no try comes.
  std::thread stopper([this] {
    recorder_.WaitForBusyTries(1, std::chrono::seconds(30));
    SetEvent(engine_.stopEvent);
  });

  // A stop gives 1, while an insert that merely fails gives 0. Sink goes first, so b is the single
  // entry tried and a is never reached.
  EXPECT_EQ(StoreCapabilities(database_, L"7", engine_, Entries{L"a"}, Entries{L"b"}), 1);
  // The thread uses the event, so it must have finished before the handle is closed.
  stopper.join();
  EXPECT_EQ(recorder_.BusyTries(), 1);
  EXPECT_EQ(recorder_.Statements(), std::vector<std::wstring>{InsertText(L"0", L"0", L"b", L"7")});
  CloseHandle(engine_.stopEvent);
  engine_.stopEvent = nullptr;
}

// A stop inside a server's capability transaction rolls it back: the rows stored
// before stay, none of the new list is kept.
TEST_F(CapabilityStoreTest, AStopInsideTheTransactionRollsItBack) {
  // An empty last argument means that no further statement joins the transaction.
  ASSERT_TRUE(CommitCapabilities(engine_, database_, L"7", Entries{L"old"}, Entries(), L""));
  // Created already signalled, so the stop is in force before the transaction begins.
  engine_.stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  recorder_.Clear();

  EXPECT_FALSE(
      CommitCapabilities(engine_, database_, L"7", Entries{L"x", L"y"}, Entries{L"z"}, L""));

  // BEGIN and the DELETE still go out under a signalled stop, and it takes effect before the first
  // insert. The ROLLBACK is what brings back the row that was just deleted.
  EXPECT_EQ(recorder_.Statements(),
            (std::vector<std::wstring>{L"BEGIN IMMEDIATE",
                                       L"DELETE FROM server_capability_tbl WHERE server_id = '7'",
                                       L"ROLLBACK"}));
  EXPECT_EQ(Rows("7"), std::vector<std::string>{"1|0|old"});
  CloseHandle(engine_.stopEvent);
  engine_.stopEvent = nullptr;
}

// CommitCapabilities is one transaction: either every statement of it is stored or,
// when BEGIN, the DELETE, the statement alongside or the COMMIT fails, none is and the
// rows stored before stay whole. An entry refused on its own is lost alone.
TEST_F(CapabilityStoreTest, CommitCapabilitiesStoresEverythingOrNothing) {
  struct Case {
    const char* name;
    const char* schema;  // the owner's trigger, if any
    bool lockedByAnother;
    bool committed;
    std::vector<std::string> rows;  // of server 7 afterwards
    const wchar_t* lastStatement;
  };
  // With RAISE(ABORT) only b is lost, and c moves up to order 1. With RAISE(ROLLBACK) SQLite ends
  // the whole transaction, so a goes too, old returns and the call reports failure. Against
  // another writer BEGIN IMMEDIATE itself fails, and nothing is sent after it, not even a
  // ROLLBACK.
  const Case cases[] = {
      {"all stored", "", false, true, {"1|0|a", "1|1|b", "1|2|c"}, L"COMMIT"},
      {"an entry refused alone",
       "CREATE TRIGGER refuse BEFORE INSERT ON server_capability_tbl WHEN NEW.protocolInfo = 'b' "
       "BEGIN SELECT RAISE(ABORT, 'no b'); END;",
       false,
       true,
       {"1|0|a", "1|1|c"},
       L"COMMIT"},
      {"an entry that rolls back the transaction",
       "CREATE TRIGGER refuse BEFORE INSERT ON server_capability_tbl WHEN NEW.protocolInfo = 'b' "
       "BEGIN SELECT RAISE(ROLLBACK, 'no b'); END;",
       false,
       false,
       {"1|0|old"},
       L"ROLLBACK"},
      {"the statement alongside failing",
       "CREATE TRIGGER refuse BEFORE UPDATE ON server_tbl BEGIN SELECT RAISE(ABORT, 'no'); END;",
       false,
       false,
       {"1|0|old"},
       L"ROLLBACK"},
      {"another writer", "", true, false, {"1|0|old"}, L"BEGIN IMMEDIATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one database, so each starts from the same state: no trigger, server 7
    // without a connection_status, and one Source entry, old. The trigger must be dropped first,
    // as the next one has the same name.
    testDatabase_.Exec(
        "DROP TRIGGER IF EXISTS refuse; DELETE FROM server_capability_tbl; DELETE FROM "
        "server_tbl; INSERT INTO server_tbl (server_id, uuid) VALUES (7, 'uuid:7');"
        "INSERT INTO server_capability_tbl VALUES (7, 1, 0, 'old', NULL);");
    testDatabase_.Exec(c.schema);
    std::unique_ptr<DatabaseLock> lock;
    // Taken after the reset above, whose writes the lock would block.
    if (c.lockedByAnother)
      lock.reset(new DatabaseLock(testDatabase_.Path(), DatabaseLock::kImmediate));
    recorder_.Clear();

    EXPECT_EQ(
        CommitCapabilities(engine_, database_, L"7", Entries{L"a", L"b", L"c"}, Entries{},
                           L"UPDATE server_tbl SET connection_status = 0 WHERE server_id = '7'"),
        c.committed);

    lock.reset();
    EXPECT_EQ(Rows("7"), c.rows);
    // The status is the trace of the statement alongside: it turns from NULL to 0 only together
    // with the new rows, which shows that both belong to one transaction.
    EXPECT_EQ(testDatabase_.Value("SELECT connection_status FROM server_tbl"),
              c.committed ? TestDatabase::Cell("0") : std::nullopt);
    std::vector<std::wstring> statements = recorder_.Statements();
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.front(), L"BEGIN IMMEDIATE");
    EXPECT_EQ(statements.back(), c.lastStatement);
  }
}

}  // namespace
