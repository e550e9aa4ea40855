// A device that stays on the network while the description URL it names changes (it
// answers searches with one address and announces another, it has several, or its
// address was renewed): GSSDP withdraws it from the control point and offers it again
// at once. Such a device never leaves; only ssdp:byebye or an announcement expiring
// ends it. A scripted device (SsdpAnnouncer plus ScriptedHttpServers on three
// loopback addresses) says exactly which location the control point hears last;
// minidlna moves between the two ends of the veth pair by itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/EventHistory.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/controlpoint/SsdpAnnouncer.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;

constexpr auto kEventTimeout = seconds(30);
constexpr const char* kUdn = "uuid:10ca7100-0000-4000-8000-000000000001";
constexpr const char* kPath = "/description.xml";
constexpr int kLongMaxAge = 300;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Waits until the last event of `udn` is DeviceDisappeared. (The recorder's
// WaitUntilGone counts on every appearance being matched by a disappearance, which a
// move, reported as the device appearing again, is not.)
bool WaitUntilGone(const EventRecorder& recorder, const std::wstring& udn) {
  return WaitForHistory(
      recorder, udn,
      [](const std::string& history) { return !history.empty() && history.back() == 'D'; },
      kEventTimeout);
}

// Waits until `udn` has appeared `count` times, or has disappeared.
bool WaitForAppearances(const EventRecorder& recorder, const std::wstring& udn, size_t count) {
  return WaitForHistory(
      recorder, udn,
      [count](const std::string& history) {
        return history.size() >= count || history.find('D') != std::string::npos;
      },
      kEventTimeout);
}

// A reply that closes the connection without a byte: the description cannot be had.
// (Not an HTTP error status: GUPnP 1.6 retries those, and leaks the answer's body on
// each retry.)
ScriptedHttpServer::Reply Hangup() { return ScriptedHttpServer::Raw("", 0); }

// The description URL of the device Lookup gives for `udn`.
std::wstring LookedUpLocation(ICpFinder* finder, const std::wstring& udn) {
  BStr text(udn);
  ComPtr<ICpDevice> device;
  if (FAILED(finder->LookupDevice(text.Get(), device.Out()))) return L"<not found>";
  return CpCalls::Text([&](BSTR* t) { return device->GetDescriptionUrl(t); });
}

// Runs ip(8) with `arguments` inside the namespace; true when it succeeded.
bool RunIp(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess ip(argv, ChildProcess::Options());
  return ip.WaitForExit(kEventTimeout) && WIFEXITED(ip.Status()) && WEXITSTATUS(ip.Status()) == 0;
}

// Waits until `probe` has heard `count` M-SEARCHes sent from `sender` (an address),
// the search's control point on that address's interface.
bool WaitForSearches(SsdpProbe& probe, const std::string& sender, int count) {
  return probe.WaitForSearches(
      [&](const std::vector<SsdpMessage>& searches) {
        return std::count_if(searches.begin(), searches.end(), [&](const SsdpMessage& search) {
                 return search.from.compare(0, sender.size() + 1, sender + ":") == 0;
               }) >= count;
      },
      kEventTimeout);
}

class LocationChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    DeviceTexts::Device device;
    device.udn = kUdn;
    device.friendlyName = "Moving Server";
    device.controlUrl = "/control";
    for (const char* address : {"127.0.3.1", "127.0.3.2"}) {
      servers_.push_back(std::make_unique<ScriptedHttpServer>(address));
      servers_.back()->Set(kPath,
                           ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
    }
    // A location the device names but does not serve.
    servers_.push_back(std::make_unique<ScriptedHttpServer>("127.0.3.3"));
    servers_.back()->Set(kPath, Hangup());
    announcer_ = std::make_unique<SsdpAnnouncer>(PrivateNetwork::kLoopbackAddress, kUdn);
    SsdpProbe onLoopback(PrivateNetwork::kLoopbackAddress);
    BStr target(L"upnp:rootdevice");
    ASSERT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
    // The device only announces: the loopback control point must hear the first one.
    ASSERT_TRUE(WaitForSearches(onLoopback, PrivateNetwork::kLoopbackAddress, 1));
  }

  std::string Location(size_t server) const { return servers_[server]->Url(kPath); }
  EventRecorder& Events() { return harness_->Events(); }

  // Each move adds one appearance.
  bool WaitForAppearances(size_t count) {
    return ::WaitForAppearances(Events(), Wide(kUdn), count);
  }

  std::wstring LookedUpLocation() { return ::LookedUpLocation(harness_->Finder(), Wide(kUdn)); }

  std::unique_ptr<FinderHarness> harness_;
  std::vector<std::unique_ptr<ScriptedHttpServer>> servers_;
  std::unique_ptr<SsdpAnnouncer> announcer_;
};

// Each move is reported as the device appearing again, once its description at the
// new location has loaded (the library then records the new URL and address); the
// device never disappears on the way, and Lookup gives it at its latest location.
TEST_F(LocationChangeTest, AMovingDeviceStaysPresentAndEachMoveIsReported) {
  announcer_->Alive(Location(0), kLongMaxAge);
  ASSERT_TRUE(WaitForAppearances(1));
  size_t appearances = 1;
  for (size_t next : {1, 0, 1}) {
    announcer_->Alive(Location(next), kLongMaxAge);
    ASSERT_TRUE(WaitForAppearances(++appearances)) << "move to " << Location(next);
    ASSERT_EQ(std::string(appearances, 'A'), History(Events(), Wide(kUdn)))
        << "move to " << Location(next);
    EXPECT_EQ(Wide(Location(next)), LookedUpLocation());
  }
  announcer_->Byebye();
  ASSERT_TRUE(WaitUntilGone(Events(), Wide(kUdn)));
  EXPECT_EQ("AAAAD", History(Events(), Wide(kUdn)));
}

// With a second address on lo the search has two control points there, which both
// follow each move of the device (their loads of one location are one request); the
// library hears of a move once.
TEST_F(LocationChangeTest, AMoveThatSeveralControlPointsFollowIsReportedOnce) {
  SsdpProbe onLoopback(PrivateNetwork::kLoopbackAddress);
  ASSERT_TRUE(RunIp({"addr", "add", "127.0.3.50/8", "dev", "lo"}));
  ASSERT_TRUE(WaitForSearches(onLoopback, "127.0.3.50", 1));
  announcer_->Alive(Location(0), kLongMaxAge);
  ASSERT_TRUE(WaitForAppearances(1));
  ASSERT_TRUE(servers_[0]->WaitForRequests(kPath, 1, 30000));
  announcer_->Alive(Location(1), kLongMaxAge);
  ASSERT_TRUE(servers_[1]->WaitForRequests(kPath, 1, 30000));
  ASSERT_TRUE(WaitForAppearances(2));
  announcer_->Byebye();
  ASSERT_TRUE(WaitUntilGone(Events(), Wide(kUdn)));
  EXPECT_EQ("AAD", History(Events(), Wide(kUdn)));
}

// The new location does not serve the description: the device is still on the
// network (it keeps announcing), so it stays present until it says byebye.
TEST_F(LocationChangeTest, AMoveToADescriptionThatFailsToLoadKeepsTheDevice) {
  announcer_->Alive(Location(0), kLongMaxAge);
  ASSERT_TRUE(WaitForAppearances(1));
  announcer_->Alive(Location(2), kLongMaxAge);
  ASSERT_TRUE(servers_[2]->WaitForRequests(kPath, 1, 30000));
  EXPECT_EQ("A", History(Events(), Wide(kUdn)));
  announcer_->Byebye();
  ASSERT_TRUE(WaitUntilGone(Events(), Wide(kUdn)));
  EXPECT_EQ("AD", History(Events(), Wide(kUdn)));
}

// A device that moved and then stops announcing leaves when its last announcement
// expires.
TEST_F(LocationChangeTest, AMovedDeviceLeavesWhenItsAnnouncementExpires) {
  announcer_->Alive(Location(0), kLongMaxAge);
  ASSERT_TRUE(WaitForAppearances(1));
  announcer_->Alive(Location(1), 2);
  ASSERT_TRUE(WaitUntilGone(Events(), Wide(kUdn)));
  EXPECT_EQ("AAD", History(Events(), Wide(kUdn)));
}

// An address of a network of its own on lo gives the search a context, and a control
// point, that alone hears a device announcing from that network. The device moves to
// a description that fails to load, so that control point still sees it without a
// proxy of it; when the address goes, the device goes with it.
TEST(LocationChangeContextTest, ADeviceMovedWhileItsOnlyContextGoesLeavesWithIt) {
  const std::string address = "10.99.0.1";
  FinderHarness harness;
  ASSERT_TRUE(RunIp({"addr", "add", address + "/16", "dev", "lo"}));
  SsdpProbe onOwnNetwork(address);
  ScriptedHttpServer described(address);
  ScriptedHttpServer failing(address);
  DeviceTexts::Device device;
  device.udn = kUdn;
  device.friendlyName = "Moving Server";
  described.Set(kPath, ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
  failing.Set(kPath, Hangup());
  SsdpAnnouncer announcer(address, kUdn);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  ASSERT_TRUE(WaitForSearches(onOwnNetwork, address, 1));

  announcer.Alive(described.Url(kPath), kLongMaxAge);
  ASSERT_TRUE(WaitForAppearances(harness.Events(), Wide(kUdn), 1));
  announcer.Alive(failing.Url(kPath), kLongMaxAge);
  ASSERT_TRUE(failing.WaitForRequests(kPath, 1, 30000));
  ASSERT_TRUE(RunIp({"addr", "del", address + "/16", "dev", "lo"}));
  ASSERT_TRUE(WaitUntilGone(harness.Events(), Wide(kUdn)));
  EXPECT_EQ("AD", History(harness.Events(), Wide(kUdn)));
}

// minidlna answers an M-SEARCH from tv0 with the address of its route back, tv0's
// own (10.77.0.1), and announces itself with tv1's (10.77.0.2). Started once the
// search's first M-SEARCHes are out, it is found by its announcement; searched for
// once more, it answers with the other address. It stays present until it stops.
TEST(LocationChangePeerTest, MiniDlnaMovingBetweenItsAddressesIsNeverReportedGone) {
  FinderHarness harness;
  SsdpProbe onPeerSide(PrivateNetwork::kPeerAddress);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  ASSERT_TRUE(WaitForSearches(onPeerSide, PrivateNetwork::kControlPointAddress, 3));
  auto peer = std::make_unique<MiniDlnaPeer>();
  const std::wstring udn = Wide(peer->Udn());
  ASSERT_TRUE(WaitForAppearances(harness.Events(), udn, 1));
  const std::string path = ":8200/rootDesc.xml";
  ASSERT_EQ(Wide("http://" + std::string(PrivateNetwork::kPeerAddress) + path),
            LookedUpLocation(harness.Finder(), udn));
  ASSERT_EQ(S_OK, harness.Finder()->SearchAgain());
  ASSERT_TRUE(WaitForAppearances(harness.Events(), udn, 2)) << History(harness.Events(), udn);
  EXPECT_EQ("AA", History(harness.Events(), udn));
  EXPECT_EQ(Wide("http://" + std::string(PrivateNetwork::kControlPointAddress) + path),
            LookedUpLocation(harness.Finder(), udn));
  peer->Terminate();
  EXPECT_TRUE(WaitUntilGone(harness.Events(), udn));
}

}  // namespace
