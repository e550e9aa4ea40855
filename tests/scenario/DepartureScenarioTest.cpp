/*
 * Takes a root device away and brings it back, checking rows and callbacks at both stages. The
 * search first records a three-device tree and an unrelated root, and the recorders are then
 * cleared so that only the departure shows. Departed devices keep their rows with status 0, which
 * is why their return is reported as an update and not as an addition.
 */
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
    // An unrelated root that stays present; its status shows whether a departure reaches beyond
    // its own tree.
    SearchFinder().AddDevice(Server(L"uuid:other"));
    testing::AssertionResult started = Start();
    if (!started) return started;
    SearchFinder().PostDeviceAppeared(L"uuid:root");
    SearchFinder().PostDeviceAppeared(L"uuid:other");
    return Drain();
  }

  // Ordered by server_id, which follows the order in which the devices were recorded.
  std::vector<TestDatabase::Row> Statuses() const {
    return database_.Query("SELECT uuid, status FROM server_tbl ORDER BY server_id");
  }
};

// Which rows a departure marks, and what it reports, are the handler's
// (tests/tracking/DeviceDepartureTest.cpp); here the worker routes the finder's
// reports of one root leaving and coming back.
TEST_F(DepartureScenarioTest, DepartedRootIsAbsentWithItsDevicesUntilItComesBack) {
  ASSERT_TRUE(RecordTree());
  host_.Clear();
  recorder_.Clear();

  SearchFinder().PostDeviceDisappeared(L"uuid:root");
  ASSERT_TRUE(Drain());

  Texts handled = Handled();
  ASSERT_EQ(handled.size(), 2u);
  // One statement marks the whole tree, because the root's own row also carries its UDN in
  // root_uuid.
  EXPECT_EQ(handled[1], L"UPDATE server_tbl SET status = 0 WHERE root_uuid = 'uuid:root'");
  Texts expected = RemovedCallsUnderRoot(database_, "uuid:root");
  // Guards the next comparison: if the helper found no rows, two empty lists would match.
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(host_.Calls(), expected);
  EXPECT_EQ(
      Statuses(),
      (std::vector<TestDatabase::Row>{
          {"uuid:root", "0"}, {"uuid:first", "0"}, {"uuid:second", "0"}, {"uuid:other", "1"}}));

  host_.Clear();
  SearchFinder().PostDeviceAppeared(L"uuid:root");
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(),
            (Texts{L"updated uuid:root", L"updated uuid:first", L"updated uuid:second"}));
  // The three devices of the tree plus `uuid:other`, which never left.
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl WHERE status = 1"), "4");
}

}  // namespace
