/*
 * Runs device arrivals from the fake finder through to the database rows and the host's callbacks.
 * Each test builds a device tree, registers it with the finder, starts the search, posts
 * appearances and drains the pending work before looking at results. The first test covers new
 * devices, the second the same devices seen again. Assertions come after Drain because the
 * handling takes place on another thread.
 */
#include <string>
#include <thread>
#include <vector>

#include "tests/scenario/SearchScenario.h"

namespace {

using Texts = std::vector<std::wstring>;

class ArrivalScenarioTest : public SearchScenario {};

// A gateway carrying a media server (which carries a renderer) and one of our own
// renderers, and a second root server: the accepted devices are recorded under their
// roots and announced, each parent before its children, on the library's worker.
TEST_F(ArrivalScenarioTest, DiscoveredTreesAreRecordedAndAnnouncedParentsFirst) {
  // The gateway is neither a server nor a renderer: it gets no row and no callback, yet its UDN is
  // the root_uuid of the devices recorded beneath it.
  ComPtr<FakeDevice> gateway =
      FakeDevice::Typed(L"urn:schemas-upnp-org:device:InternetGatewayDevice:1", L"uuid:gateway");
  ComPtr<FakeDevice> server = Server(L"uuid:server");
  server->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:renderer"));
  gateway->AddEmbeddedDevice(server);
  ComPtr<FakeDevice> own = FakeDevice::MediaRenderer(L"uuid:own");
  // The product name is what sets this renderer apart from the accepted one; `uuid:own` must
  // appear in neither the callbacks nor the rows.
  own->SetProductName(L"ZEMRA Media Player");
  gateway->AddEmbeddedDevice(own);
  SearchFinder().AddDevice(gateway);
  SearchFinder().AddDevice(Server(L"uuid:second"));
  ASSERT_TRUE(Start());

  SearchFinder().PostDeviceAppeared(L"uuid:gateway");
  SearchFinder().PostDeviceAppeared(L"uuid:second");
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(),
            (Texts{L"added uuid:server", L"added uuid:renderer", L"added uuid:second"}));
  // All three callbacks must share one thread that is neither the test's nor the one on which the
  // finder raises its events.
  std::vector<std::thread::id> threads = host_.Threads();
  ASSERT_EQ(threads.size(), 3u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_NE(threads[0], SearchFinder().EventThreadId());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
  // Ordered by server_id, so the rows also show the order of recording. In device_type, 0 is a
  // server and 1 a renderer; status 1 marks a device as present.
  EXPECT_EQ(database_.Query("SELECT uuid, root_uuid, device_type, status FROM server_tbl ORDER BY "
                            "server_id"),
            (std::vector<TestDatabase::Row>{{"uuid:server", "uuid:gateway", "0", "1"},
                                            {"uuid:renderer", "uuid:gateway", "1", "1"},
                                            {"uuid:second", "uuid:second", "0", "1"}}));
  // A row reads direction, position, protocolInfo: direction 1 is a Source entry, as for this
  // server, and 0 a Sink entry, as for the renderer.
  EXPECT_EQ(CapabilityRows(database_, "uuid:server"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
  EXPECT_EQ(CapabilityRows(database_, "uuid:renderer"),
            std::vector<std::string>{"0|0|http-get:*:audio/mpeg:*"});
}

// Seen again, the same devices take the update path: same rows and server ids, new
// capabilities, OnDeviceUpdated.
TEST_F(ArrivalScenarioTest, DeviceSeenAgainIsUpdatedInPlace) {
  // Kept in a variable so that the test can change the service's answer between the two arrivals.
  ComPtr<FakeService> manager = FakeService::ConnectionManager(L"http-get:*:audio/mpeg:*", L"");
  ComPtr<FakeDevice> server =
      FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1", L"uuid:server");
  server->AddService(manager);
  server->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:renderer"));
  SearchFinder().AddDevice(server);
  ASSERT_TRUE(Start());
  SearchFinder().PostDeviceAppeared(L"uuid:server");
  ASSERT_TRUE(Drain());
  // Snapshot of the ids after the first arrival; a delete followed by a new insert could change
  // them, while an update must not.
  std::vector<TestDatabase::Row> ids =
      database_.Query("SELECT server_id, uuid FROM server_tbl ORDER BY server_id");
  manager->SetProtocolInfo(L"http-get:*:video/mp4:*,http-get:*:audio/mp4:*", L"");
  // Drops the "added" calls of the first arrival, so the comparison below sees the second one
  // alone.
  host_.Clear();

  SearchFinder().PostDeviceAppeared(L"uuid:server");
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(), (Texts{L"updated uuid:server", L"updated uuid:renderer"}));
  EXPECT_EQ(database_.Query("SELECT server_id, uuid FROM server_tbl ORDER BY server_id"), ids);
  // The two comma-separated entries become positions 0 and 1, and the earlier audio/mpeg row must
  // be gone rather than kept beside them.
  EXPECT_EQ(CapabilityRows(database_, "uuid:server"),
            (std::vector<std::string>{"1|0|http-get:*:video/mp4:*", "1|1|http-get:*:audio/mp4:*"}));
}

}  // namespace
