// A change that the database refuses as busy is tried again until it is stored or the
// search stops, and every change that is not stored is said: first the rule on
// scripted steps, then each handler under a real lock that outlasts its retries, and
// under a database that refuses its writes.
#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/ServerTables.h"
#include "engine/Diagnostics.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/tracking/HandlerTest.h"
#include "tracking/ChangeAttempts.h"

using ::testing::HasSubstr;

namespace {

using Texts = std::vector<std::wstring>;

const wchar_t kDiagnosticsSetupKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Diagnostics";
const wchar_t kCheckedDeviceUrl[] = L"http://192.0.2.1:8200/uuid:s1.xml";

// The warnings a run said, on Linux, where the diagnostics go to standard error; on
// Windows only a debugger sees them, and the texts are not checked there.
// An engine's diagnostics are read when its search starts; the handlers here run
// outside one, so the test begins them.
class SaidWarnings {
 public:
  explicit SaidWarnings(Diagnostics* diagnostics)
      : diagnostics_(diagnostics),
        output_(
            std::make_unique<RegistryFile::HostValue>(kDiagnosticsSetupKey, L"Output", L"stderr")) {
    diagnostics_->BeginSearch();
    testing::internal::CaptureStderr();
  }
  ~SaidWarnings() {
    if (!taken_) testing::internal::GetCapturedStderr();
    output_.reset();
    diagnostics_->BeginSearch();
  }
  std::string Take() {
    taken_ = true;
    return testing::internal::GetCapturedStderr();
  }
  static bool Checked() {
#if defined(_WIN32)
    return false;
#else
    return true;
#endif
  }

 private:
  Diagnostics* const diagnostics_;
  std::unique_ptr<RegistryFile::HostValue> output_;
  bool taken_ = false;
};

class ChangeAttemptsTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    engine_->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    engine_->dbRetryCount = 2;
  }
  void TearDown() override {
    CloseHandle(engine_->stopEvent);
    engine_->stopEvent = nullptr;
    HandlerTest::TearDown();
  }
};

// A scripted step: the results it gives, one per run; a stop requested during run
// `stopAt` (counting from 1; 0: none).
struct StepCase {
  const char* name;
  std::vector<int32_t> results;
  int stopAt;
  bool withStopEvent;
  size_t runs;
  bool stored;
  std::vector<std::string> said;  // in this order, and nothing else
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

const StepCase kStepCases[] = {
    {"StoredAtOnce", {0}, 0, true, 1, true, {}},
    {"BusyAndLockedThenStored",
     {5, 6, 5, 0},
     0,
     true,
     4,
     true,
     {"tevds: warning: the departure of uuid:d is not stored yet: database is locked (SQLite "
      "result 5) after 3 tries 1 ms apart; it is tried again until it is stored or the search "
      "stops\n",
      "tevds: warning: the departure of uuid:d was stored after "}},
    {"RefusedForAnotherReason",
     {13},
     0,
     true,
     1,
     false,
     {"tevds: warning: the departure of uuid:d was not stored: database or disk is full (SQLite "
      "result 13)\n"}},
    {"BusyThenRefusedForAnotherReason",
     {5, 8},
     0,
     true,
     2,
     false,
     {"tevds: warning: the departure of uuid:d is not stored yet: ",
      "tevds: warning: the departure of uuid:d was not stored: attempt to write a readonly "
      "database (SQLite result 8)\n"}},
    {"BusyWithoutAStopEventToEndTheTries",
     {5, 0},
     0,
     false,
     1,
     false,
     {"tevds: warning: the departure of uuid:d was not stored: database is locked (SQLite result "
      "5)\n"}},
    {"SearchStoppedWhileBusy",
     {5, 5, 5, 5},
     2,
     true,
     2,
     false,
     {"tevds: warning: the departure of uuid:d is not stored yet: ",
      "tevds: warning: the departure of uuid:d was not stored: database is locked (SQLite result "
      "5) until the search stopped\n"}},
    // A stop that cuts a change off between its statements is no refusal of the
    // database: nothing is said.
    {"SearchStoppedBetweenTheStatements", {ChangeAttempts::Stopped}, 0, true, 1, false, {}},
};

class ChangeAttemptsStepTest : public ChangeAttemptsTest,
                               public testing::WithParamInterface<StepCase> {};

TEST_P(ChangeAttemptsStepTest, TriesABusyChangeAgainUntilItIsStoredOrTheSearchStops) {
  const StepCase& c = GetParam();
  if (!c.withStopEvent) {
    CloseHandle(engine_->stopEvent);
    engine_->stopEvent = nullptr;
  }
  SaidWarnings said(&engine_->diagnostics);
  size_t runs = 0;
  ChangeAttempts change(*engine_, ChangeWarning::Departure, L"uuid:d");

  const bool stored = change.Store([&] {
    ++runs;
    if (static_cast<int>(runs) == c.stopAt) SetEvent(engine_->stopEvent);
    return runs <= c.results.size() ? c.results[runs - 1] : c.results.back();
  });
  if (!stored) change.WarnNotStored();

  EXPECT_EQ(runs, c.runs);
  EXPECT_EQ(stored, c.stored);
  const std::string text = said.Take();
  if (!SaidWarnings::Checked()) return;
  size_t at = 0;
  for (const std::string& line : c.said) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << "no '" << line << "' after " << at << " in:\n" << text;
    at = text.find('\n', found) + 1;
  }
  EXPECT_EQ(at, text.size()) << text;
}

INSTANTIATE_TEST_SUITE_P(Steps, ChangeAttemptsStepTest, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.name);
                         });

// One change of each handler, on rows of a test's making.
struct HandlerCase {
  const char* name;
  std::function<void(const TestDatabase&)> store;  // the rows before
  std::function<void(DeviceSearcherImpl&)> handle;
  Texts calls;
  const char* changed;  // a query whose first cell is "1" once the change is stored
  const char* said;     // the device's change, as the warnings name it
};

void StoreTree(const TestDatabase& database) {
  StoreRootRow(database, 2, "uuid:root", "0", 1, "'2000-01-01 00:00:00'");
  database.Exec(
      "INSERT INTO server_tbl (server_id, uuid, root_uuid, status, last_update) VALUES "
      "(3, 'uuid:child', 'uuid:root', 1, '2000-01-01 00:00:00')");
}

void StoreCheckedDevice(const TestDatabase& database) {
  database.Exec(
      "INSERT INTO server_tbl (server_id, uuid, description_uri, root_uuid, status, "
      "connection_status, last_update) VALUES (5, 'uuid:s1', " +
      SqlText(Utf8(kCheckedDeviceUrl)) + ", 'uuid:s1', 1, 5, '2000-01-01 00:00:00')");
}

const HandlerCase kHandlerCases[] = {
    {"Departure",
     StoreTree,
     [](DeviceSearcherImpl& engine) { engine.HandleDeviceDeparture(L"uuid:root"); },
     {L"removed uuid:root", L"removed uuid:child"},
     "SELECT count(*) = 2 FROM server_tbl WHERE status = 0",
     "the departure of uuid:root"},
    {"NewArrival",
     [](const TestDatabase&) {},
     [](DeviceSearcherImpl& engine) { engine.HandleDeviceArrival(L"uuid:s1"); },
     {L"added uuid:s1"},
     "SELECT count(*) FROM server_capability_tbl",
     "the arrival of uuid:s1"},
    {"ArrivalOfAStoredDevice",
     [](const TestDatabase& database) {
       StoreRootRow(database, 4, "uuid:s1", "0", 0, "'2000-01-01 00:00:00'");
     },
     [](DeviceSearcherImpl& engine) { engine.HandleDeviceArrival(L"uuid:s1"); },
     {L"updated uuid:s1"},
     "SELECT status FROM server_tbl WHERE uuid = 'uuid:s1'",
     "the arrival of uuid:s1"},
    {"ConnectionCheck",
     StoreCheckedDevice,
     [](DeviceSearcherImpl& engine) { engine.HandleConnectionCheck(L"uuid:s1"); },
     {L"checked uuid:s1"},
     "SELECT connection_status = 0 FROM server_tbl WHERE uuid = 'uuid:s1'",
     "the connection check of uuid:s1"},
    {"Expiry",
     [](const TestDatabase& database) {
       StoreRootRow(database, 6, "uuid:old", "0", 0, "'2000-01-01 00:00:00'");
     },
     [](DeviceSearcherImpl& engine) { engine.HandleMaintenance(); },
     {L"expired uuid:old"},
     "SELECT status = 2 FROM server_tbl WHERE uuid = 'uuid:old'",
     "the maintenance pass"},
};

// Each handler under a lock that another connection holds for three of its rounds of
// retries, in both journals and under both kinds of lock (a writer's, which lets
// readers in, and an exclusive one, which also makes the queries wait).
struct LockCase {
  const char* journal;
  DatabaseLock::Kind lock;
};

void PrintTo(const LockCase& c, std::ostream* out) {
  *out << c.journal << (c.lock == DatabaseLock::kImmediate ? " writer" : " exclusive");
}

class ChangeAttemptsLockTest : public ChangeAttemptsTest,
                               public testing::WithParamInterface<LockCase> {
 protected:
  void SetUp() override {
    ChangeAttemptsTest::SetUp();
    database_.Exec(std::string("PRAGMA journal_mode = ") + GetParam().journal);
    component_.reset(new FakeComponent());
  }
  void TearDown() override {
    component_.reset();
    ChangeAttemptsTest::TearDown();
  }

  std::unique_ptr<FakeComponent> component_;
};

TEST_P(ChangeAttemptsLockTest, EveryChangeWaitsOutALockThatOutlastsItsRetries) {
  // The arriving server, for the search's finder, and the checked one, for the finder
  // of the one check.
  finder_->AddDevice(FakeDevice::MediaServer(L"uuid:s1"));
  component_->Finder(0).ScriptFetch(kCheckedDeviceUrl, FakeDevice::MediaServer(L"uuid:s1").Get());
  for (const HandlerCase& c : kHandlerCases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    c.store(database_);
    host_.Clear();
    SaidWarnings said(&engine_->diagnostics);
    DatabaseLock lock(database_.Path(), GetParam().lock);
    const long busyBefore = recorder_.BusyTries();
    // Three rounds of dbrc + 1 tries each, then the lock goes.
    std::thread releaser([&] {
      recorder_.WaitForBusyTries(busyBefore + 3 * (engine_->dbRetryCount + 1), kWaitForLimit);
      lock.Release();
    });

    c.handle(*engine_);

    releaser.join();
    EXPECT_GE(recorder_.BusyTries(), busyBefore + 3 * (engine_->dbRetryCount + 1));
    EXPECT_EQ(host_.Calls(), c.calls);
    EXPECT_EQ(database_.Value(c.changed), "1");
    const std::string text = said.Take();
    if (!SaidWarnings::Checked()) continue;
    EXPECT_THAT(text, HasSubstr(std::string(c.said) + " is not stored yet: database is locked"));
    EXPECT_THAT(text, HasSubstr(std::string(c.said) + " was stored after "));
  }
}

INSTANTIATE_TEST_SUITE_P(Locks, ChangeAttemptsLockTest,
                         testing::Values(LockCase{"DELETE", DatabaseLock::kImmediate},
                                         LockCase{"DELETE", DatabaseLock::kExclusive},
                                         LockCase{"WAL", DatabaseLock::kImmediate},
                                         LockCase{"WAL", DatabaseLock::kExclusive}),
                         [](const testing::TestParamInfo<LockCase>& info) {
                           return std::string(info.param.journal) +
                                  (info.param.lock == DatabaseLock::kImmediate ? "Writer"
                                                                               : "Exclusive");
                         });

// A database that refuses the handlers' writes for good (here a trigger of its owner):
// nothing is reported to the host, and the warnings name each device not stored.
TEST_F(ChangeAttemptsTest, EveryDeviceNotStoredIsNamed) {
  struct Case {
    const char* name;
    std::function<void(const TestDatabase&)> store;
    std::function<void(DeviceSearcherImpl&)> handle;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"Departure",
       StoreTree,
       [](DeviceSearcherImpl& engine) { engine.HandleDeviceDeparture(L"uuid:root"); },
       {"the departure of uuid:root was not stored: constraint failed (SQLite result 19)\n",
        "the departure of uuid:child was not stored: constraint failed (SQLite result 19)\n"}},
      {"DepartureOfARootNotStored",
       [](const TestDatabase&) {},
       [](DeviceSearcherImpl& engine) { engine.HandleDeviceDeparture(L"uuid:root"); },
       {}},
      {"Arrival",
       [](const TestDatabase&) {},
       [](DeviceSearcherImpl& engine) { engine.HandleDeviceArrival(L"uuid:s1"); },
       {"the arrival of uuid:s1 was not stored: constraint failed (SQLite result 19)\n"}},
      {"Expiry",
       [](const TestDatabase& database) {
         StoreRootRow(database, 6, "uuid:old", "0", 0, "'2000-01-01 00:00:00'");
         StoreRootRow(database, 7, "uuid:older", "2", 0, "'1999-01-01 00:00:00'");
       },
       [](DeviceSearcherImpl& engine) { engine.HandleMaintenance(); },
       {"the expiry of uuid:old was not stored: constraint failed (SQLite result 19)\n",
        "the expiry of uuid:older was not stored: constraint failed (SQLite result 19)\n"}},
  };
  finder_->AddDevice(FakeDevice::MediaServer(L"uuid:s1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec(
        "DROP TRIGGER IF EXISTS refuse_update; DROP TRIGGER IF EXISTS refuse_insert;"
        "DELETE FROM server_tbl;");
    c.store(database_);
    database_.Exec(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON server_tbl BEGIN SELECT RAISE(FAIL, "
        "'refused'); END; CREATE TRIGGER refuse_insert BEFORE INSERT ON server_tbl BEGIN SELECT "
        "RAISE(FAIL, 'refused'); END;");
    SaidWarnings said(&engine_->diagnostics);

    c.handle(*engine_);

    EXPECT_TRUE(host_.Calls().empty());
    const std::string text = said.Take();
    if (!SaidWarnings::Checked()) continue;
    std::string expected;
    for (const std::string& line : c.said) expected += "tevds: warning: " + line;
    EXPECT_EQ(text, expected);
  }
}

// A check whose outcome cannot be stored is not reported, and is said.
TEST_F(ChangeAttemptsTest, ACheckWhoseOutcomeIsNotStoredIsNamed) {
  FakeComponent component;
  StoreCheckedDevice(database_);
  component.Finder(0).ScriptFetch(kCheckedDeviceUrl, FakeDevice::MediaServer(L"uuid:s1").Get());
  database_.Exec(
      "CREATE TRIGGER refuse_update BEFORE UPDATE ON server_tbl BEGIN SELECT RAISE(FAIL, "
      "'refused'); END;");
  SaidWarnings said(&engine_->diagnostics);

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 1);

  EXPECT_TRUE(host_.Calls().empty());
  const std::string text = said.Take();
  if (!SaidWarnings::Checked()) return;
  EXPECT_EQ(text,
            "tevds: warning: the connection check of uuid:s1 was not stored: constraint failed "
            "(SQLite result 19)\n");
}

}  // namespace
