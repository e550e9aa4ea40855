// tevdb against a database that another connection keeps busy: the retries of
// ExecSQLEx, the stop event, and SetBusyTimeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/tevdb.h"
#include "platform/Platform.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/recorders/StatementRecorder.h"

namespace {

using std::chrono::milliseconds;

// Longest wait for the other thread of a test. A run that goes well takes far less, so the ten
// seconds merely keep a failing one from hanging.
const milliseconds kPatience(10000);
// Adds one row with a fixed uuid. Since a uuid may be stored once, a test that runs it twice with
// success has to empty the table in between.
const wchar_t kInsert[] = L"INSERT INTO server_tbl (uuid, status) VALUES ('uuid:1', 1)";

// A thread that is joined when the object goes, so that no failed assertion leaves it
// running.
class Helper {
 public:
  // The thread starts here, and the bodies below capture locals by reference: declare a Helper
  // after everything its body uses, so that it is joined before those go.
  explicit Helper(std::function<void()> body) : thread_(std::move(body)) {}
  ~Helper() { Join(); }
  // May be called twice: a test joins early to read what the body wrote, and the destructor then
  // finds nothing left to join.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// A manual-reset event, closed when the object goes.
class Event {
 public:
  // Manual-reset, so a signal set before the wait begins is still there when the wait comes.
  explicit Event(bool signalled) : handle_(CreateEventW(nullptr, TRUE, signalled, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

class TevdbBusyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(database_.Open(1)); }

  std::string Count() { return *db_.Value("SELECT count(*) FROM server_tbl"); }

  // Destroyed in reverse order: the connection goes first, then the recorder, then the database
  // file it was open on.
  TestDatabase db_;
  StatementRecorder recorder_;
  tevdb database_;
};

class TevdbLockKindTest : public TevdbBusyTest,
                          public ::testing::WithParamInterface<DatabaseLock::Kind> {};

// The first try is not a retry: a count of 3 gives 1 + 3 = 4 tries, and a negative count such as
// -5 acts as 0, giving 1. Result 5 is SQLITE_BUSY.
TEST_P(TevdbLockKindTest, BusyStatementIsTriedRetryCountMoreTimesThenFails) {
  struct Case {
    long retryCount;
    long tries;
  };
  for (Case c : {Case{0, 1}, Case{3, 4}, Case{-5, 1}}) {
    SCOPED_TRACE(c.retryCount);
    recorder_.Clear();
    DatabaseLock lock(db_.Path(), GetParam());
    EXPECT_FALSE(database_.ExecSQLEx(kInsert, nullptr, c.retryCount, 1, nullptr));
    EXPECT_EQ(5, database_.LastResult);
    EXPECT_EQ(c.tries, recorder_.BusyTries());
    // However many tries a call takes, the recorder keeps one record of it, with the final
    // outcome; the busy tries are counted apart.
    std::vector<StatementRecorder::Record> records = recorder_.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(kInsert, records[0].text);
    EXPECT_FALSE(records[0].succeeded);
    EXPECT_EQ(5, records[0].result);
    // Released before counting, because an exclusive lock would shut out the reading connection
    // too.
    lock.Release();
    EXPECT_EQ("0", Count());
  }
}

TEST_P(TevdbLockKindTest, SucceedsOnceTheLockIsReleasedDuringTheRetries) {
  for (bool withStopEvent : {false, true}) {
    SCOPED_TRACE(withStopEvent);
    recorder_.Clear();
    // Without this the second round would fail on the uuid stored by the first.
    db_.Exec("DELETE FROM server_tbl");
    Event stop(false);
    DatabaseLock lock(db_.Path(), GetParam());
    bool sawBusy = false;
    // The lock goes after a busy try has been seen, so success can come from a retry alone.
    // Joining before sawBusy is read makes the plain bool sufficient.
    Helper releaser([&] {
      sawBusy = recorder_.WaitForBusyTries(1, kPatience);
      lock.Release();
    });
    EXPECT_TRUE(
        database_.ExecSQLEx(kInsert, nullptr, 100000, 1, withStopEvent ? stop.Get() : nullptr));
    releaser.Join();
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(0, database_.LastResult);
    EXPECT_GE(recorder_.BusyTries(), 1);
    EXPECT_EQ("1", Count());
    std::vector<StatementRecorder::Record> records = recorder_.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].succeeded);
  }
}

// Test names must be unique, so a new lock kind needs a case of its own here.
std::string LockName(const ::testing::TestParamInfo<DatabaseLock::Kind>& info) {
  switch (info.param) {
    case DatabaseLock::kRead:
      return "Read";
    case DatabaseLock::kImmediate:
      return "Immediate";
    case DatabaseLock::kExclusive:
      return "Exclusive";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Locks, TevdbLockKindTest,
                         ::testing::Values(DatabaseLock::kRead, DatabaseLock::kImmediate,
                                           DatabaseLock::kExclusive),
                         LockName);

// Under an exclusive lock even a SELECT is busy, and ExecSQL has no retry count to go on with.
TEST_F(TevdbBusyTest, ExecSQLTriesOnce) {
  DatabaseLock lock(db_.Path(), DatabaseLock::kExclusive);
  EXPECT_FALSE(database_.ExecSQL(L"SELECT uuid FROM server_tbl", nullptr));
  EXPECT_EQ(5, database_.LastResult);
  EXPECT_EQ(1, recorder_.BusyTries());
}

// In the rollback journal a reader's shared lock keeps a writer from committing; the
// COMMIT finds the database busy but keeps its transaction, so trying it again
// commits every change of the transaction together.
TEST_F(TevdbBusyTest, ABusyCommitIsTriedAgainAndCommitsTheWholeTransaction) {
  ASSERT_TRUE(database_.ExecSQLEx(L"BEGIN IMMEDIATE", nullptr, 0, 1, nullptr));
  ASSERT_TRUE(
      database_.ExecSQLEx(L"INSERT INTO server_tbl (uuid) VALUES ('a')", nullptr, 0, 1, nullptr));
  ASSERT_TRUE(
      database_.ExecSQLEx(L"INSERT INTO server_tbl (uuid) VALUES ('b')", nullptr, 0, 1, nullptr));
  DatabaseLock reader(db_.Path(), DatabaseLock::kRead);
  bool sawBusy = false;
  Helper releaser([&] {
    sawBusy = recorder_.WaitForBusyTries(1, kPatience);
    reader.Release();
  });
  EXPECT_TRUE(database_.ExecSQLEx(L"COMMIT", nullptr, 100000, 1, nullptr));
  releaser.Join();
  EXPECT_TRUE(sawBusy);
  EXPECT_EQ("2", Count());
}

// The signal does not prevent the first try; it ends the wait after it. Were it ignored, two
// retries with waits of 20000 would follow.
TEST_F(TevdbBusyTest, StopEventSignalledBeforeTheCallAllowsOneTry) {
  Event stop(true);
  DatabaseLock lock(db_.Path(), DatabaseLock::kImmediate);
  EXPECT_FALSE(database_.ExecSQLEx(kInsert, nullptr, 2, 20000, stop.Get()));
  EXPECT_EQ(5, database_.LastResult);
  EXPECT_EQ(1, recorder_.BusyTries());
}

TEST_F(TevdbBusyTest, AStopEventThatCannotBeWaitedOnEndsTheRetries) {
  // A bare handle instead of an Event, whose destructor would close it a second time.
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  DatabaseLock lock(db_.Path(), DatabaseLock::kImmediate);
  EXPECT_FALSE(database_.ExecSQLEx(kInsert, nullptr, 1000000, 1, closed));
  EXPECT_EQ(5, database_.LastResult);
  EXPECT_EQ(1, recorder_.BusyTries());
}

TEST_F(TevdbBusyTest, StopEventSignalledDuringTheWaitEndsTheCall) {
  Event stop(false);
  DatabaseLock lock(db_.Path(), DatabaseLock::kImmediate);
  Helper stopper([&] {
    recorder_.WaitForBusyTries(1, kPatience);
    // If the signal comes before the call has begun to wait, the event stays set and the wait
    // still ends at once.
    SetEvent(stop.Get());
  });
  EXPECT_FALSE(database_.ExecSQLEx(kInsert, nullptr, 2, 20000, stop.Get()));
  stopper.Join();
  EXPECT_EQ(5, database_.LastResult);
  EXPECT_EQ(1, recorder_.BusyTries());
  lock.Release();
  EXPECT_EQ("0", Count());
}

TEST_F(TevdbBusyTest, SetBusyTimeoutWaitsForALockReleasedMeanwhile) {
  // A reader holds its shared lock, so the INSERT cannot commit. While it waits for
  // the reader it holds the pending lock, which shuts out new readers: that is how
  // the releaser knows the statement is waiting.
  DatabaseLock lock(db_.Path(), DatabaseLock::kRead);
  std::atomic<bool> sawWaiting(false);
  Helper releaser([&] {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!db_.ReadIsBlocked() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    sawWaiting = db_.ReadIsBlocked();
    lock.Release();
  });
  // Longer than kPatience: the releaser gives up and frees the lock first, so a missed wait shows
  // in sawWaiting and not as a timeout.
  ASSERT_TRUE(database_.SetBusyTimeout(60000));
  EXPECT_TRUE(database_.ExecSQL(kInsert, nullptr));
  releaser.Join();
  EXPECT_TRUE(sawWaiting);
  EXPECT_EQ(0, database_.LastResult);
  // SQLite waits inside the one try, so no busy result ever reaches the component.
  EXPECT_EQ(0, recorder_.BusyTries());
  EXPECT_EQ("1", Count());
}

}  // namespace
