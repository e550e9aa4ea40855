/*
 * Follows CheckDeviceConnection from the request to its callback and database writes. Each test
 * first records a device through the search's finder, then asks for a check, which loads the
 * description again through a finder of its own. Finder 0 belongs to the search, and checks use
 * the following indexes. The recorded device and the one given to the later finder are separate
 * objects, so the stored capabilities tell whether the reload took effect. Results are examined
 * only after Drain.
 */
#include <string>
#include <vector>

#include "tests/scenario/SearchScenario.h"

namespace {

using Texts = std::vector<std::wstring>;

const wchar_t ServerType[] = L"urn:schemas-upnp-org:device:MediaServer:1";

class ConnectionCheckScenarioTest : public SearchScenario {
 protected:
  // Records `udn` through the search, then makes the device answer every later
  // finder at its description URL with `source` as its Source list.
  testing::AssertionResult RecordAnswering(const wchar_t* udn, const wchar_t* source) {
    ComPtr<FakeDevice> recorded = Server(udn);
    SearchFinder().AddDevice(recorded);
    // Has the same UDN as `recorded` but its own Source list, so a row with `source` can only come
    // from the reload.
    ComPtr<FakeDevice> reloaded = Server(udn, source);
    std::wstring url = *recorded->DescriptionUrl();
    // The lambda captures the ComPtr and the URL by value, so both outlive this method for finders
    // created later.
    component_->ForEachFinder(
        [reloaded, url](FakeFinder& f) { f.ScriptFetch(url, reloaded.Get()); });
    testing::AssertionResult started = Start();
    if (!started) return started;
    SearchFinder().PostDeviceAppeared(udn);
    return Drain();
  }
};

TEST_F(ConnectionCheckScenarioTest, PresentDeviceIsReloadedThroughAFinderOfItsOwn) {
  ASSERT_TRUE(RecordAnswering(L"uuid:server", L"http-get:*:video/mp4:*"));
  // Gives the row values that the check must visibly change or leave alone: connection_status goes
  // from 4 to 0, next_check_time becomes NULL, and last_update must keep its old date.
  database_.Exec(
      "UPDATE server_tbl SET collection_status = 3, connection_status = 4, "
      "next_check_time = '2000-01-02 00:00:00', last_update = '2000-01-01 00:00:00'");
  host_.Clear();

  // The 0 does not mean that the device was found: an unknown UDN gets it too. The outcome arrives
  // through the host's callback.
  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:server"), 0);
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(), Texts{L"checked uuid:server"});
  ASSERT_EQ(component_->FindersCreated(), 2u);
  FakeFinder& own = component_->Finder(1);
  // The order matters: both header sets are fetched before the request, so that they can be filled
  // in time for it.
  EXPECT_EQ(own.Log(), (Texts{L"GetHeaderSetB", L"GetHeaderSetA",
                              L"FetchDevice(http://192.0.2.1:8200/uuid:server.xml)"}));
  EXPECT_EQ(own.HeaderSetA().Headers(), SearchFinder().HeaderSetA().Headers());
  EXPECT_EQ(own.HeaderSetB().Headers(), SearchFinder().HeaderSetB().Headers());
  // Without this, two empty header sets would pass the equality checks above.
  EXPECT_FALSE(own.HeaderSetA().Headers().empty());
  EXPECT_TRUE(own.Released());
  EXPECT_EQ(CapabilityRows(database_, "uuid:server"),
            std::vector<std::string>{"1|0|http-get:*:video/mp4:*"});
  EXPECT_EQ(ServerCell(database_, "uuid:server", "connection_status"), "0");
  EXPECT_EQ(ServerCell(database_, "uuid:server", "next_check_time"), std::nullopt);
  EXPECT_EQ(ServerCell(database_, "uuid:server", "last_update"), "2000-01-01 00:00:00");
}

TEST_F(ConnectionCheckScenarioTest, DeviceWithoutConnectionManagerGetsCode92) {
  ComPtr<FakeDevice> recorded = Server(L"uuid:server");
  SearchFinder().AddDevice(recorded);
  // Scripted before the search starts, for the finder that the check will use. The reloaded device
  // has the same UDN but no service at all, which leads to code 92.
  component_->Finder(1).ScriptFetch(*recorded->DescriptionUrl(),
                                    FakeDevice::Typed(ServerType, L"uuid:server").Get());
  ASSERT_TRUE(Start());
  SearchFinder().PostDeviceAppeared(L"uuid:server");
  ASSERT_TRUE(Drain());
  database_.Exec("UPDATE server_tbl SET last_update = '2000-01-01 00:00:00'");
  host_.Clear();

  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:server"), 0);
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(), Texts{L"checked uuid:server"});
  EXPECT_EQ(ServerCell(database_, "uuid:server", "connection_status"), "92");
  // The timestamps have a fixed width and start with the year, so comparing them as text compares
  // them as times. A NULL becomes an empty string and fails the check.
  EXPECT_GT(ServerCell(database_, "uuid:server", "last_update").value_or(""),
            "2000-01-01 00:00:00");
  // The capabilities from the first recording survive a check that could not collect new ones.
  EXPECT_EQ(CapabilityRows(database_, "uuid:server"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
}

// No outcome: no write, no callback, and for a device not present not even a finder.
TEST_F(ConnectionCheckScenarioTest, UnknownAbsentOrSilentDevicesGiveNoOutcome) {
  ASSERT_TRUE(RecordAnswering(L"uuid:server", L"http-get:*:video/mp4:*"));
  // Added after the scripts were set up and given none of its own, so its reload gets no device
  // back.
  SearchFinder().AddDevice(Server(L"uuid:silent"));
  SearchFinder().PostDeviceAppeared(L"uuid:silent");
  // The row for this device stays, but it is no longer present, which is the case the second
  // request below needs.
  SearchFinder().PostDeviceDisappeared(L"uuid:server");
  ASSERT_TRUE(Drain());
  host_.Clear();
  recorder_.Clear();

  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:unknown"), 0);
  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:server"), 0);
  ASSERT_TRUE(Drain());
  // Checked before the silent device is requested, since that request does create a finder and
  // would blur the count.
  EXPECT_EQ(component_->FindersCreated(), 1u);
  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:silent"), 0);
  ASSERT_TRUE(Drain());

  EXPECT_EQ(component_->FindersCreated(), 2u);
  EXPECT_TRUE(component_->Finder(1).Released());
  // Compares the first seven characters of each handled statement, so anything but a SELECT fails,
  // whichever table it concerns.
  for (const std::wstring& statement : Handled()) {
    EXPECT_EQ(statement.compare(0, 7, L"SELECT "), 0) << Utf8(statement);
  }
  EXPECT_TRUE(host_.Calls().empty());
  EXPECT_EQ(CapabilityRows(database_, "uuid:server"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
}

// An apostrophe ends an SQL string literal unless it is escaped, so this UDN must survive the
// database lookup and still reach the host in its original form.
TEST_F(ConnectionCheckScenarioTest, HostUdnWithAnApostropheIsHandedBackUnchanged) {
  ASSERT_TRUE(RecordAnswering(L"uuid:o'neil", L"http-get:*:video/mp4:*"));
  host_.Clear();

  // Both requests are made before the drain. They are not merged: each yields a callback and a
  // finder, which with the search's own makes 3.
  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:o'neil"), 0);
  ASSERT_EQ(searcher_->CheckDeviceConnection(L"uuid:o'neil"), 0);
  ASSERT_TRUE(Drain());

  EXPECT_EQ(host_.Calls(), (Texts{L"checked uuid:o'neil", L"checked uuid:o'neil"}));
  EXPECT_EQ(component_->FindersCreated(), 3u);
  EXPECT_TRUE(component_->Finder(1).Released());
  EXPECT_TRUE(component_->Finder(2).Released());
}

}  // namespace
