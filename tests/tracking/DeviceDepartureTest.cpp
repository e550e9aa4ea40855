/*
 * Runs HandleDeviceDeparture against rows in server_tbl and checks what it leaves in three places:
 * the recorded SQL, the rows themselves and the calls made to the host. Each test stores its rows
 * through StoreRow before it reports a departure. The handler selects the uuids under the root,
 * marks them with one UPDATE and then tells the host about each uuid; a lookup without rows or a
 * failed UPDATE ends it without a call.
 */
#include <string>
#include <vector>

#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/tracking/HandlerTest.h"
#include "tracking/DeviceDeparture.h"

namespace {

using Texts = std::vector<std::wstring>;

class DeviceDepartureTest : public HandlerTest {
 protected:
  // A recorded row: present, stamped long ago.
  void StoreRow(int serverId, const std::string& uuid, const std::string& rootUuid,
                int status = 1) {
    database_.Exec(
        "INSERT INTO server_tbl (server_id, uuid, root_uuid, status, last_update) VALUES (" +
        std::to_string(serverId) + ", " + SqlText(uuid) + ", " + SqlText(rootUuid) + ", " +
        std::to_string(status) + ", '2000-01-01 00:00:00')");
  }

  // Sorted by server_id, so insertion order does not matter; last_update is read too, to show that
  // a departure leaves the time stamp alone.
  std::vector<TestDatabase::Row> Statuses() const {
    return database_.Query("SELECT uuid, status, last_update FROM server_tbl ORDER BY server_id");
  }
};

TEST_F(DeviceDepartureTest, RootAndItsEmbeddedDevicesAreMarkedAbsentByOneUpdate) {
  // Stored out of server_id order, with the children's ids below the root's, so Statuses() gives
  // child-b, child-a, root, other.
  StoreRow(3, "uuid:root", "uuid:root");
  StoreRow(1, "uuid:child-b", "uuid:root");
  StoreRow(2, "uuid:child-a", "uuid:root");
  StoreRow(4, "uuid:other", "uuid:other");

  engine_->HandleDeviceDeparture(L"uuid:root");

  EXPECT_EQ(Statements(),
            (Texts{L"SELECT uuid FROM server_tbl WHERE root_uuid = 'uuid:root'",
                   L"UPDATE server_tbl SET status = 0 WHERE root_uuid = 'uuid:root'"}));
  EXPECT_EQ(Statuses(), (std::vector<TestDatabase::Row>{
                            {"uuid:child-b", "0", "2000-01-01 00:00:00"},
                            {"uuid:child-a", "0", "2000-01-01 00:00:00"},
                            {"uuid:root", "0", "2000-01-01 00:00:00"},
                            {"uuid:other", "1", "2000-01-01 00:00:00"},
                        }));
  // One call per row, in the order the database gives the rows.
  Texts expected = RemovedCallsUnderRoot(database_, "uuid:root");
  // An empty expected list would equal the calls of a silent host; the count rules that out.
  EXPECT_EQ(expected.size(), 3u);
  EXPECT_EQ(host_.Calls(), expected);
}

TEST_F(DeviceDepartureTest, UdnThatIsNoRootOfAnyRowWritesNothing) {
  StoreRow(1, "uuid:root", "uuid:root");
  StoreRow(2, "uuid:child", "uuid:root");

  // The child has a row, but its uuid is no row's root_uuid, so it ends like an unknown or empty
  // one.
  for (const wchar_t* udn : {L"uuid:child", L"uuid:never-seen", L""}) {
    SCOPED_TRACE(Utf8(udn));
    // Statements pile up between passes; without this the second pass would count 2.
    recorder_.Clear();

    engine_->HandleDeviceDeparture(udn);

    EXPECT_EQ(Statements().size(), 1u);
  }
  engine_->HandleDeviceDeparture(nullptr);

  EXPECT_EQ(ServerCell(database_, "uuid:child", "status"), "1");
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(DeviceDepartureTest, RowsAlreadyAbsentOrExpiredAreMarkedAndReportedAgain) {
  // Both statements filter by root_uuid alone, so neither status 0 nor 2 keeps a row out.
  StoreRow(1, "uuid:root", "uuid:root", 0);
  StoreRow(2, "uuid:child", "uuid:root", 2);

  engine_->HandleDeviceDeparture(L"uuid:root");

  EXPECT_EQ(ServerCell(database_, "uuid:child", "status"), "0");
  EXPECT_EQ(host_.Calls(), (Texts{L"removed uuid:root", L"removed uuid:child"}));
}

TEST_F(DeviceDepartureTest, ApostropheInTheUdnIsDoubledInBothStatementsOnly) {
  StoreRow(1, "uuid:o'neil", "uuid:o'neil");
  StoreRow(2, "uuid:o'neil's-child", "uuid:o'neil");

  engine_->HandleDeviceDeparture(L"uuid:o'neil");

  EXPECT_EQ(Statements(),
            (Texts{L"SELECT uuid FROM server_tbl WHERE root_uuid = 'uuid:o''neil'",
                   L"UPDATE server_tbl SET status = 0 WHERE root_uuid = 'uuid:o''neil'"}));
  EXPECT_EQ(ServerCell(database_, "uuid:o'neil's-child", "status"), "0");
  EXPECT_EQ(host_.Calls(), (Texts{L"removed uuid:o'neil", L"removed uuid:o'neil's-child"}));
}

TEST_F(DeviceDepartureTest, FailedUpdateIsNotReported) {
  StoreRow(1, "uuid:root", "uuid:root");
  // Under this lock the SELECT still succeeds and the UPDATE fails; with the fixture's
  // dbRetryCount of 0 it is tried once, hence two records.
  DatabaseLock lock(database_.Path(), DatabaseLock::kImmediate);

  engine_->HandleDeviceDeparture(L"uuid:root");

  std::vector<StatementRecorder::Record> records = recorder_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].succeeded);
  EXPECT_FALSE(records[1].succeeded);
  lock.Release();
  EXPECT_EQ(ServerCell(database_, "uuid:root", "status"), "1");
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
