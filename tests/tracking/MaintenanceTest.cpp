/*
 * Runs the engine's maintenance pass on a test database and checks which server rows expire. A
 * pass asks the database for a cutoff time, then selects the candidate rows, and sends an UPDATE
 * to status 2 only when there are some, so two or three recorded statements tell which way it
 * went. The cases also compare the rows' status and the calls the host received.
 */
#include <string>
#include <vector>

#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/tracking/HandlerTest.h"
#include "tracking/Maintenance.h"

namespace {

using Texts = std::vector<std::wstring>;

// A piece of SQL, quotes included, because StoreRootRow also takes expressions such as NULL or
// datetime(...) in this place.
const char Long[] = "'2000-01-01 00:00:00'";
// Stops at the opening quote of the cutoff, whose value changes with the clock.
const wchar_t CandidatesPrefix[] =
    L"SELECT server_id, uuid FROM server_tbl WHERE enable_collection != 1 AND status = 0 AND "
    L"last_update < '";

class MaintenanceTest : public HandlerTest {
 protected:
  TestDatabase::Cell Status(const std::string& uuid) const {
    return ServerCell(database_, uuid, "status");
  }
};

TEST_F(MaintenanceTest, RetentionSettingGivesTheCutoffQuery) {
  struct Case {
    int drt;  // < 0: absent
    const wchar_t* statement;
  };
  // Without the setting the retention is 604800 seconds, which is 7 * 24 * 3600 or seven days; 0
  // is a setting of its own, not the same as absent.
  const Case cases[] = {
      {-1, L"SELECT datetime('now', 'localtime', '-604800 seconds')"},
      {90, L"SELECT datetime('now', 'localtime', '-90 seconds')"},
      {0, L"SELECT datetime('now', 'localtime', '-0 seconds')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drt);
    if (c.drt < 0) {
      registry_.Remove(L"drt");
    } else {
      registry_.SetDword(L"drt", static_cast<DWORD>(c.drt));
    }
    recorder_.Clear();

    engine_->HandleMaintenance();

    Texts statements = Statements();
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0], c.statement);
    EXPECT_EQ(statements[1].compare(0, wcslen(CandidatesPrefix), CandidatesPrefix), 0);
  }
}

// The cutoff is the database's local time drt seconds ago: with 0, the current time.
TEST_F(MaintenanceTest, RowsOlderThanTheRetentionTimeExpire) {
  struct Case {
    int drt;
    int age;  // seconds since the row's last_update
    bool expires;
  };
  // With drt 0 the row is 2 seconds old because the query uses a strict < on whole seconds: a row
  // stamped now could equal the cutoff. For the absent setting, 100 and 700000 lie on either side
  // of 604800.
  const Case cases[] = {
      {0, 2, true}, {90, 2, false}, {90, 100, true}, {-1, 100, false}, {-1, 700000, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("drt " + std::to_string(c.drt) + ", age " + std::to_string(c.age));
    if (c.drt < 0) {
      registry_.Remove(L"drt");
    } else {
      registry_.SetDword(L"drt", static_cast<DWORD>(c.drt));
    }
    // Rows of earlier cases stay in the table: expired ones have status 2 and the others are still
    // too young, so neither adds a host call.
    std::string uuid = "uuid:age-" + std::to_string(++index);
    StoreRootRow(database_, index, uuid, "0", 0,
                 "datetime('now', 'localtime', '-" + std::to_string(c.age) + " seconds')");
    host_.Clear();

    engine_->HandleMaintenance();

    EXPECT_EQ(Status(uuid), c.expires ? "2" : "0");
    EXPECT_EQ(host_.Calls(),
              c.expires ? Texts{L"expired " + std::wstring(uuid.begin(), uuid.end())} : Texts{});
  }
}

TEST_F(MaintenanceTest, OldAbsentRowsNotEnabledForCollectionExpireAndAreReported) {
  StoreRootRow(database_, 4, "uuid:off", "0", 0, Long);
  StoreRootRow(database_, 6, "uuid:on", "1", 0, Long);
  // NULL != 1 is NULL in SQL, not true, so the candidates query passes over this row.
  StoreRootRow(database_, 7, "uuid:unset", "NULL", 0, Long);
  StoreRootRow(database_, 9, "uuid:excluded", "2", 0, Long);

  engine_->HandleMaintenance();

  Texts statements = Statements();
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[2], L"UPDATE server_tbl SET status = 2 WHERE server_id IN ('4', '9')");
  EXPECT_EQ(Status("uuid:off"), "2");
  EXPECT_EQ(Status("uuid:excluded"), "2");
  EXPECT_EQ(Status("uuid:on"), "0");
  EXPECT_EQ(Status("uuid:unset"), "0");
  EXPECT_EQ(ServerCell(database_, "uuid:off", "last_update"), "2000-01-01 00:00:00");
  EXPECT_EQ(host_.Calls(), (Texts{L"expired uuid:off", L"expired uuid:excluded"}));
}

TEST_F(MaintenanceTest, PresentNewerAndUnstampedRowsAreLeftAlone) {
  StoreRootRow(database_, 1, "uuid:present", "0", 1, Long);
  StoreRootRow(database_, 2, "uuid:expired", "0", 2, Long);
  StoreRootRow(database_, 3, "uuid:newer", "0", 0, "datetime('now', 'localtime')");
  // A comparison with NULL is not true either, so a row without a time does not fall before the
  // cutoff.
  StoreRootRow(database_, 4, "uuid:unstamped", "0", 0, "NULL");

  engine_->HandleMaintenance();

  EXPECT_EQ(Statements().size(), 2u);
  EXPECT_EQ(Status("uuid:present"), "1");
  EXPECT_EQ(Status("uuid:expired"), "2");
  EXPECT_EQ(Status("uuid:newer"), "0");
  EXPECT_EQ(Status("uuid:unstamped"), "0");
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(MaintenanceTest, ExpiredRowIsReportedAgainOnlyAfterBecomingAbsentAgain) {
  StoreRootRow(database_, 1, "uuid:old", "2", 0, Long);

  engine_->HandleMaintenance();
  engine_->HandleMaintenance();
  EXPECT_EQ(host_.Calls(), Texts{L"expired uuid:old"});

  // The departure puts the row back to status 0; as it expires again at once, its last_update must
  // still lie before the cutoff.
  engine_->HandleDeviceDeparture(L"uuid:old");
  engine_->HandleMaintenance();

  EXPECT_EQ(host_.Calls(), (Texts{L"expired uuid:old", L"removed uuid:old", L"expired uuid:old"}));
  EXPECT_EQ(Status("uuid:old"), "2");
}

TEST_F(MaintenanceTest, FailedUpdateReportsNothing) {
  StoreRootRow(database_, 1, "uuid:old", "0", 0, Long);
  // An immediate lock in SQLite still admits readers, so both queries succeed and only the UPDATE
  // is kept out.
  DatabaseLock lock(database_.Path(), DatabaseLock::kImmediate);

  engine_->HandleMaintenance();

  lock.Release();
  EXPECT_EQ(Statements().size(), 3u);
  EXPECT_EQ(Status("uuid:old"), "0");
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
