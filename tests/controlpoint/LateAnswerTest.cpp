// A device that stops says byebye, but answers to the searches it heard before may
// still follow (gmediarender sends those it had scheduled while it shuts down). Such
// an answer must not bring the device back; an announcement of the device, or an
// answer long after its byebye, does. A scripted device (SsdpAnnouncer plus a
// ScriptedHttpServer on loopback) sends exactly these messages to the loopback
// control point.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "components/controlpoint/ControlPoint.h"
#include "components/controlpoint/LateAnswerFilter.h"
#include "platform/BStr.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/EventHistory.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/controlpoint/SsdpAnnouncer.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SsdpProbe.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kEventTimeout = seconds(30);
// How long a test watches for an event that must not come.
constexpr auto kQuietTime = seconds(2);
constexpr const char* kUdn = "uuid:1a7e0000-0000-4000-8000-000000000001";
constexpr const char* kPath = "/description.xml";
constexpr int kMaxAge = 300;

const std::wstring kWideUdn(kUdn, kUdn + strlen(kUdn));

class LateAnswerTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    DeviceTexts::Device device;
    device.udn = kUdn;
    device.friendlyName = "Leaving Server";
    server_ = std::make_unique<ScriptedHttpServer>("127.0.3.1");
    server_->Set(kPath, ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
    announcer_ = std::make_unique<SsdpAnnouncer>(PrivateNetwork::kLoopbackAddress, kUdn);
    SsdpProbe onLoopback(PrivateNetwork::kLoopbackAddress);
    BStr target(L"upnp:rootdevice");
    ASSERT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
    ASSERT_TRUE(onLoopback.WaitForSearches(
        [](const std::vector<SsdpMessage>& searches) { return !searches.empty(); }, kEventTimeout));
    searcher_ = onLoopback.Searches().front().from;
    // The device appears, and says byebye.
    announcer_->Alive(Location(), kMaxAge);
    ASSERT_TRUE(WaitForHistory("A"));
    announcer_->Byebye();
    ASSERT_TRUE(WaitForHistory("AD"));
  }

  std::string Location() const { return server_->Url(kPath); }

  bool WaitForHistory(const std::string& expected,
                      std::chrono::milliseconds timeout = kEventTimeout) {
    return ::WaitForHistory(
               harness_->Events(), kWideUdn,
               [&](const std::string& history) { return history.size() >= expected.size(); },
               timeout) &&
           History(harness_->Events(), kWideUdn) == expected;
  }

  // Sends the answer, and waits until the control point has loaded the description
  // it names.
  void AnswerAndWaitForDescription() {
    size_t loaded = server_->RequestsFor(kPath).size();
    announcer_->Answer(searcher_, Location(), kMaxAge);
    ASSERT_TRUE(server_->WaitForRequests(kPath, loaded + 1, 30000));
  }

  std::unique_ptr<FinderHarness> harness_;
  std::unique_ptr<ScriptedHttpServer> server_;
  std::unique_ptr<SsdpAnnouncer> announcer_;
  std::string searcher_;  // address:port of the loopback control point's searches
};

TEST_F(LateAnswerTest, AnAnswerRightAfterTheByebyeLeavesTheDeviceGone) {
  AnswerAndWaitForDescription();
  EXPECT_FALSE(WaitForHistory("ADA", kQuietTime)) << History(harness_->Events(), kWideUdn);
  BStr udn(kWideUdn);
  ComPtr<ICpDevice> device;
  EXPECT_NE(S_OK, harness_->Finder()->LookupDevice(udn.Get(), device.Out()));

  // Announcing itself, the device is back at once, and leaves again with its byebye.
  announcer_->Alive(Location(), kMaxAge);
  ASSERT_TRUE(WaitForHistory("ADA")) << History(harness_->Events(), kWideUdn);
  announcer_->Byebye();
  EXPECT_TRUE(WaitForHistory("ADAD")) << History(harness_->Events(), kWideUdn);
}

TEST_F(LateAnswerTest, AnAnswerLongAfterTheByebyeBringsTheDeviceBack) {
  std::this_thread::sleep_for(milliseconds(LateAnswerFilter::WindowMicroseconds / 1000 + 500));
  announcer_->Answer(searcher_, Location(), kMaxAge);
  EXPECT_TRUE(WaitForHistory("ADA")) << History(harness_->Events(), kWideUdn);
}

// The byebye and the answers sent around it arrive together on two sockets (the
// answers on the search's, the byebye on the group's), so an answer sent before the
// byebye may be read after it, in the same turn of the main loop: the device still
// leaves, and that answer does not bring it back.
TEST_F(LateAnswerTest, AnswersReadInTheByebyesTurnLeaveTheDeviceGone) {
  announcer_->Alive(Location(), kMaxAge);
  ASSERT_TRUE(WaitForHistory("ADA")) << History(harness_->Events(), kWideUdn);
  announcer_->Answer(searcher_, Location(), kMaxAge);
  announcer_->Byebye();
  announcer_->Answer(searcher_, Location(), kMaxAge);
  EXPECT_TRUE(WaitForHistory("ADAD")) << History(harness_->Events(), kWideUdn);
  EXPECT_FALSE(WaitForHistory("ADADA", kQuietTime)) << History(harness_->Events(), kWideUdn);
}

}  // namespace
