#include <string>
#include <vector>

#include "tests/scenario/SearchScenario.h"

namespace {

using Texts = std::vector<std::wstring>;

class DepartureScenarioTest : public SearchScenario {
 protected:
  // A root server carrying two renderers, recorded and announced.
  testing::AssertionResult RecordTree() {
    ComPtr<FakeDevice> root = Server(L"uuid:root");
    root->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:first"));
    root->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:second"));
    SearchFinder().AddDevice(root);
    SearchFinder().AddDevice(Server(L"uuid:other"));
    testing::AssertionResult started = Start();
    if (!started) return started;
    SearchFinder().PostDeviceAppeared(L"uuid:root");
    SearchFinder().PostDeviceAppeared(L"uuid:other");
    return Drain();
  }

  std::vector<TestDatabase::Row> Statuses() const {
    return database_.Query("SELECT uuid, status FROM server_tbl ORDER BY server_id");
  }
};

TEST_F(DepartureScenarioTest, DepartedRootMarksItsDevicesAbsentAndEachIsReported) {
  ASSERT_TRUE(RecordTree());
  host_.Clear();
  recorder_.Clear();

  SearchFinder().PostDeviceDisappeared(L"uuid:root");
  ASSERT_TRUE(Drain());

  Texts handled = Handled();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1], L"UPDATE server_tbl SET status = 0 WHERE root_uuid = 'uuid:root'");
  Texts expected = RemovedCallsUnderRoot(database_, "uuid:root");
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(host_.Calls(), expected);
  EXPECT_EQ(
      Statuses(),
      (std::vector<TestDatabase::Row>{
          {"uuid:root", "0"}, {"uuid:first", "0"}, {"uuid:second", "0"}, {"uuid:other", "1"}}));
}

TEST_F(DepartureScenarioTest, UnknownOrEmbeddedUdnWritesNothing) {
  ASSERT_TRUE(RecordTree());
  host_.Clear();
  recorder_.Clear();

  SearchFinder().PostDeviceDisappeared(L"uuid:never-seen");
  SearchFinder().PostDeviceDisappeared(L"uuid:first");
  ASSERT_TRUE(Drain());

  for (const std::wstring& statement : Handled()) {
    EXPECT_EQ(statement.compare(0, 7, L"SELECT "), 0) << Utf8(statement);
  }
  EXPECT_TRUE(host_.Calls().empty());
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl WHERE status = 1"), "4");
}

// Absent rows are reported again when their root is reported gone again; the root
// seen again brings every row back.
TEST_F(DepartureScenarioTest, AbsentRowsAreReportedAgainAndComeBackWithTheirRoot) {
  ASSERT_TRUE(RecordTree());
  host_.Clear();

  SearchFinder().PostDeviceDisappeared(L"uuid:root");
  SearchFinder().PostDeviceDisappeared(L"uuid:root");
  SearchFinder().PostDeviceAppeared(L"uuid:root");
  ASSERT_TRUE(Drain());

  Texts calls = host_.Calls();
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(Texts(calls.begin(), calls.begin() + 3), Texts(calls.begin() + 3, calls.begin() + 6));
  EXPECT_EQ(Texts(calls.begin() + 6, calls.end()),
            (Texts{L"updated uuid:root", L"updated uuid:first", L"updated uuid:second"}));
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl WHERE status = 1"), "4");
}

TEST_F(DepartureScenarioTest, WithoutAHostRowsAreMarkedAndNobodyIsCalled) {
  SearchFinder().AddDevice(Server(L"uuid:root"));
  ASSERT_EQ(searcher_->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchFinder().WaitForConnections(1));
  SearchFinder().PostDeviceAppeared(L"uuid:root");
  SearchFinder().PostDeviceDisappeared(L"uuid:root");

  ASSERT_TRUE(Drain());

  EXPECT_EQ(ServerCell(database_, "uuid:root", "status"), "0");
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
