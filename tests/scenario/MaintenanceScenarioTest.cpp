#include <string>
#include <vector>

#include "tests/scenario/SearchScenario.h"

namespace {

using Texts = std::vector<std::wstring>;

class MaintenanceScenarioTest : public SearchScenario {
 protected:
  // Waits until `count` more maintenance passes have begun after the `seen` so far.
  testing::AssertionResult WaitForPasses(size_t& seen, size_t count) {
    size_t target = seen + count;
    bool reached = WaitFor([&] { return MaintenancePasses() >= target; });
    seen = MaintenancePasses();
    if (!reached) return testing::AssertionFailure() << "no further maintenance pass";
    return testing::AssertionSuccess();
  }
};

// Every search starts with a maintenance pass, right after the start-up reset made
// every row but server_id 1 absent: old rows not enabled for collection expire.
TEST_F(MaintenanceScenarioTest, SearchStartExpiresOldRowsNotEnabledForCollection) {
  const std::string old = "'2000-01-01 00:00:00'";
  StoreRootRow(database_, 1, "uuid:permanent", "0", 1, old);
  StoreRootRow(database_, 2, "uuid:off", "0", 1, old);
  StoreRootRow(database_, 3, "uuid:expired-before", "2", 2, old);
  StoreRootRow(database_, 4, "uuid:on", "1", 1, old);
  StoreRootRow(database_, 5, "uuid:unset", "NULL", 1, old);
  StoreRootRow(database_, 6, "uuid:recent", "0", 1, "datetime('now', 'localtime')");
  StoreRootRow(database_, 7, "uuid:unstamped", "0", 1, "NULL");

  ASSERT_TRUE(Start());

  EXPECT_EQ(host_.Calls(), (Texts{L"expired uuid:off", L"expired uuid:expired-before"}));
  EXPECT_EQ(database_.Query("SELECT uuid, status FROM server_tbl ORDER BY server_id"),
            (std::vector<TestDatabase::Row>{{"uuid:permanent", "1"},
                                            {"uuid:off", "2"},
                                            {"uuid:expired-before", "2"},
                                            {"uuid:on", "0"},
                                            {"uuid:unset", "0"},
                                            {"uuid:recent", "0"},
                                            {"uuid:unstamped", "0"}}));
}

// Passes every few milliseconds: a row is expired and reported once per absence.
TEST_F(MaintenanceScenarioTest, ExpiredRowIsReportedAgainOnlyAfterItsRootLeftAgain) {
  registry_.SetDword(L"dri", 5);
  registry_.SetDword(L"drt", 0);
  StoreRootRow(database_, 2, "uuid:old", "0", 1, "'2000-01-01 00:00:00'");
  ASSERT_TRUE(Start());
  ASSERT_EQ(host_.Calls(), Texts{L"expired uuid:old"});

  size_t passes = MaintenancePasses();
  ASSERT_TRUE(WaitForPasses(passes, 3));
  EXPECT_EQ(host_.Calls(), Texts{L"expired uuid:old"});

  SearchFinder().PostDeviceDisappeared(L"uuid:old");
  ASSERT_TRUE(host_.WaitForCallCount(3, kWaitForLimit));
  ASSERT_TRUE(WaitForPasses(passes, 3));

  EXPECT_EQ(host_.Calls(), (Texts{L"expired uuid:old", L"removed uuid:old", L"expired uuid:old"}));
  EXPECT_EQ(ServerCell(database_, "uuid:old", "status"), "2");
}

}  // namespace
