// Devices that leave without a byebye: the finder's search withdraws a device that
// missed two searches and could not be reached by one check of its description URL,
// and keeps every device that is there: one that answers HTTP but no M-SEARCH, one
// that answers its check with an error status, one named by a byebye from another
// address, and every device while a tenth of the multicast packets are lost. The
// rules themselves are PresenceRulesTest's; these run the real component against
// simulated devices that vanish as SIGKILL or SIGSTOP make them vanish
// (tevds-devsim's vanish=kill|stop), and against scripted ones (SsdpAnnouncer with a
// ScriptedHttpServer) on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/EventHistory.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/MulticastLoss.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/controlpoint/SsdpAnnouncer.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/support/peers/Peers.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SsdpProbe.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr auto kEventTimeout = seconds(30);
// The search's answer window, and the check's deadline (the finder's time-out as the
// tests set it).
constexpr auto kAnswerWindow = seconds(6);
constexpr LONG kCheckTimeoutMs = 2000;
// Room for a loaded machine (sanitizer builds, tests in parallel) on top of a bound.
constexpr auto kSlack = seconds(8);
constexpr int kMaxAge = 300;
constexpr const char* kPath = "/description.xml";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

SimulatedDevice Server(const std::string& udn, const std::string& vanish = "") {
  SimulatedDevice server;
  server.udn = udn;
  server.friendlyName = "Server " + udn.substr(udn.size() - 2);
  server.vanish = vanish;
  return server;
}

// Calls SearchAgain every `every` until it goes, as a host's PolingDiscovery does.
class Poller {
 public:
  Poller(ICpFinder* finder, milliseconds every) {
    if (every.count() == 0) return;
    thread_ = std::thread([this, finder, every] {
      while (!stop_) {
        const Clock::time_point next = Clock::now() + every;
        while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(milliseconds(20));
        if (!stop_) finder->SearchAgain();
      }
    });
  }
  ~Poller() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PresenceTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    ASSERT_EQ(S_OK, Finder()->SetTimeout(kCheckTimeoutMs));
  }

  ICpFinder* Finder() { return harness_->Finder(); }
  EventRecorder& Events() { return harness_->Events(); }
  // The component's own searches every `seconds` (0: none), from the next Begin.
  void SearchEvery(DWORD seconds) { harness_->Registry().SetDword(L"SearchInterval", seconds); }
  HRESULT Begin() {
    BStr target(L"upnp:rootdevice");
    return Finder()->BeginSearch(target.Get());
  }
  std::string HistoryOf(const std::string& udn) { return History(Events(), Wide(udn)); }
  bool WaitForHistory(const std::string& udn, const std::string& expected,
                      std::chrono::milliseconds timeout) {
    return ::WaitForHistory(
               Events(), Wide(udn),
               [&](const std::string& history) { return history.size() >= expected.size(); },
               timeout) &&
           HistoryOf(udn) == expected;
  }

  std::unique_ptr<FinderHarness> harness_;
};

// How the devices are searched for: by the component of its own accord, or by a host
// that polls with the component's own searches off.
struct SearchCase {
  const char* what;
  DWORD searchInterval;  // seconds
  int hostPollSeconds;
};

class VanishTest : public PresenceTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(VanishTest, VanishedDevicesAreReportedGoneWithinTheBoundAndComeBackAsArrivals) {
  const SearchCase& searches = GetParam();
  const seconds period(searches.searchInterval + searches.hostPollSeconds);
  // Two searches missed, the second's answer window, and the check.
  const auto bound = 2 * period + kAnswerWindow + milliseconds(kCheckTimeoutMs) + kSlack;
  const std::string killed = "uuid:9e100000-0000-4000-8000-000000000001";
  const std::string stopped = "uuid:9e100000-0000-4000-8000-000000000002";
  const std::string steady = "uuid:9e100000-0000-4000-8000-000000000003";
  SearchEvery(searches.searchInterval);
  DeviceSimulator simulator({Server(killed, "kill"), Server(stopped, "stop"), Server(steady)});
  ASSERT_EQ(S_OK, Begin());
  Poller poller(Finder(), seconds(searches.hostPollSeconds));
  for (const std::string& udn : {killed, stopped, steady}) {
    ASSERT_TRUE(WaitForHistory(udn, "A", kEventTimeout)) << udn;
  }

  const Clock::time_point vanished = Clock::now();
  ASSERT_TRUE(simulator.Vanish());
  for (const std::string& udn : {killed, stopped}) {
    const auto left = std::chrono::duration_cast<milliseconds>(bound - (Clock::now() - vanished));
    EXPECT_TRUE(WaitForHistory(udn, "AD", left))
        << udn << ": " << HistoryOf(udn) << " after " << SecondsSince(vanished) << " s";
  }
  // One more round of searches for the device that is there.
  std::this_thread::sleep_for(period + kAnswerWindow);
  EXPECT_EQ("A", HistoryOf(steady));

  // Back, they answer the next search and are new arrivals.
  ASSERT_TRUE(simulator.ComeBack());
  for (const std::string& udn : {killed, stopped}) {
    EXPECT_TRUE(WaitForHistory(udn, "ADA", period + kEventTimeout))
        << udn << ": " << HistoryOf(udn);
  }
  EXPECT_EQ("A", HistoryOf(steady));
}

INSTANTIATE_TEST_SUITE_P(Searches, VanishTest,
                         testing::Values(SearchCase{"own searches", 3, 0},
                                         SearchCase{"a host that polls", 0, 2}),
                         CaseName());

// A scripted root device on loopback: it announces itself from the loopback address,
// answers no M-SEARCH, and serves its description from a server of its own.
class ScriptedDevice {
 public:
  ScriptedDevice(const std::string& udn, const std::string& serverAddress,
                 ScriptedHttpServer* server = nullptr)
      : udn_(udn), announcer_(PrivateNetwork::kLoopbackAddress, udn) {
    if (server == nullptr) {
      own_ = std::make_unique<ScriptedHttpServer>(serverAddress);
      server = own_.get();
    }
    server_ = server;
    path_ = "/" + udn.substr(udn.size() - 4) + kPath;
    DeviceTexts::Device device;
    device.udn = udn;
    device.friendlyName = "Deaf Server";
    ok_ = ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device));
    Answer(ok_);
  }

  void Alive() { announcer_.Alive(server_->Url(path_), kMaxAge); }
  void Byebye() { announcer_.Byebye(); }
  // How its description is answered from now on.
  void Answer(ScriptedHttpServer::Reply reply) { server_->Set(path_, std::move(reply)); }
  ScriptedHttpServer::Reply Description() const { return ok_; }
  size_t Requests() const { return RequestsMade().size(); }
  std::vector<ScriptedHttpServer::Request> RequestsMade() const {
    return server_->RequestsFor(path_);
  }
  // The server stops: connections to it are refused.
  void StopServing() { own_.reset(); }
  const std::string& Udn() const { return udn_; }

 private:
  std::string udn_;
  SsdpAnnouncer announcer_;
  std::unique_ptr<ScriptedHttpServer> own_;
  ScriptedHttpServer* server_ = nullptr;
  std::string path_;
  ScriptedHttpServer::Reply ok_;
};

class PresenceOfScriptedTest : public PresenceTest {
 protected:
  // Begins the search and waits until its first M-SEARCH went out on loopback, so
  // that the control point there hears what the scripted devices send from then on.
  void BeginSearch() {
    SsdpProbe onLoopback(PrivateNetwork::kLoopbackAddress);
    ASSERT_EQ(S_OK, Begin());
    ASSERT_TRUE(onLoopback.WaitForSearches(
        [](const std::vector<SsdpMessage>& searches) { return !searches.empty(); }, kEventTimeout));
  }
};

// It misses every search, so it is checked again and again, at most once per search
// interval, with the identity headers; an answer with an error status counts as much
// as the description.
TEST_F(PresenceOfScriptedTest, ADeviceThatAnswersHttpButNoSearchStays) {
  constexpr DWORD kInterval = 2;
  const std::string identity = "presence check";
  SearchEvery(kInterval);
  ComPtr<ICpHeaderSet> headers;
  ASSERT_EQ(S_OK, Finder()->GetHeaderSetA(headers.Out()));
  BStr name(L"X-AV-Client-Info");
  BStr value(Wide(identity));
  ASSERT_EQ(S_OK, headers->SetHeader(name.Get(), value.Get()));
  ScriptedDevice deaf("uuid:9e200000-0000-4000-8000-000000000001", "127.0.3.2");
  BeginSearch();
  deaf.Alive();
  ASSERT_TRUE(WaitForHistory(deaf.Udn(), "A", kEventTimeout));
  const size_t loads = deaf.Requests();
  deaf.Answer(ScriptedHttpServer::Status(404, "<html>gone fishing</html>"));

  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(seconds(20));
  EXPECT_EQ("A", HistoryOf(deaf.Udn()));
  const std::vector<ScriptedHttpServer::Request> requests = deaf.RequestsMade();
  const size_t checks = requests.size() - loads;
  EXPECT_GE(checks, 1u);
  EXPECT_LE(static_cast<double>(checks), SecondsSince(start) / kInterval);
  for (const ScriptedHttpServer::Request& request : requests) {
    EXPECT_EQ(identity, request.Header("X-AV-Client-Info"));
  }
}

struct ByebyeCase {
  const char* what;
  bool serving;  // whether the device answers HTTP
  bool leaves;   // whether it is reported gone
};

class ForeignByebyeTest : public PresenceOfScriptedTest,
                          public testing::WithParamInterface<ByebyeCase> {};

// Anyone can send a byebye for any device; one from an address the device was never
// heard from makes it checked, and only a device that cannot be reached leaves. Its
// own byebye still counts at once.
TEST_P(ForeignByebyeTest, OnlyMakesTheDeviceChecked) {
  const ByebyeCase& entry = GetParam();
  SearchEvery(0);
  ScriptedDevice device("uuid:9e300000-0000-4000-8000-000000000001", "127.0.3.3");
  SsdpAnnouncer spoofer("127.0.0.9", device.Udn());
  BeginSearch();
  device.Alive();
  ASSERT_TRUE(WaitForHistory(device.Udn(), "A", kEventTimeout));
  const size_t loads = device.Requests();
  if (!entry.serving) device.StopServing();

  spoofer.Byebye();
  if (entry.leaves) {
    EXPECT_TRUE(WaitForHistory(device.Udn(), "AD", milliseconds(kCheckTimeoutMs) + kSlack))
        << HistoryOf(device.Udn());
    return;
  }
  EXPECT_TRUE(WaitFor([&] { return device.Requests() > loads; }, kEventTimeout));
  EXPECT_FALSE(WaitForHistory(device.Udn(), "AD", seconds(2))) << HistoryOf(device.Udn());
  device.Byebye();
  EXPECT_TRUE(WaitForHistory(device.Udn(), "AD", seconds(5))) << HistoryOf(device.Udn());
}

INSTANTIATE_TEST_SUITE_P(Byebyes, ForeignByebyeTest,
                         testing::Values(ByebyeCase{"a device that answers stays", true, false},
                                         ByebyeCase{"a device that does not leaves", false, true}),
                         CaseName());

// A dozen devices that all miss their searches at once are checked a few at a time:
// the checks are one source of the description loader's, FetchesPerSource at once.
TEST_F(PresenceOfScriptedTest, ChecksOfManyDevicesRunAFewAtATime) {
  constexpr int kDevices = 12;
  constexpr DWORD kChecksAtOnce = 3;
  harness_->Registry().SetDword(L"FetchesPerSource", kChecksAtOnce);
  harness_->Registry().SetDword(L"FetchesPerHost", 2 * kDevices);
  harness_->Registry().SetDword(L"NewDeviceBurst", 2 * kDevices);
  harness_->RenewFinder();
  ASSERT_EQ(S_OK, Finder()->SetTimeout(kCheckTimeoutMs));
  SearchEvery(2);

  ScriptedHttpServer server("127.0.3.4");
  std::vector<std::unique_ptr<ScriptedDevice>> devices;
  for (int i = 0; i < kDevices; ++i) {
    std::string number = std::to_string(10 + i);
    devices.push_back(std::make_unique<ScriptedDevice>(
        "uuid:9e400000-0000-4000-8000-0000000000" + number, "", &server));
  }
  BeginSearch();
  for (auto& device : devices) device->Alive();
  for (auto& device : devices) {
    ASSERT_TRUE(WaitForHistory(device->Udn(), "A", kEventTimeout)) << device->Udn();
  }
  const size_t mostLoading = server.MostRequestsAtOnce();
  for (auto& device : devices) {
    ScriptedHttpServer::Reply slow = device->Description();
    slow.delayMs = 1500;
    device->Answer(slow);
  }
  const auto checked = [&] {
    for (auto& device : devices) {
      if (device->Requests() < 2) return false;
    }
    return true;
  };
  EXPECT_TRUE(WaitFor(checked, seconds(60)));
  EXPECT_LE(server.MostRequestsAtOnce(), kChecksAtOnce);
  EXPECT_LE(mostLoading, kChecksAtOnce);
  for (auto& device : devices) EXPECT_EQ("A", HistoryOf(device->Udn())) << device->Udn();
}

// Ten per cent of the multicast packets lost, announcements and M-SEARCHes alike,
// over two minutes of a host polling every three seconds: every device stays.
TEST_F(PresenceTest, LostMulticastCausesNoDeparture) {
  std::vector<SimulatedDevice> roots;
  for (int i = 0; i < 6; ++i) {
    roots.push_back(Server("uuid:9e500000-0000-4000-8000-0000000000" + std::to_string(10 + i)));
  }
  DeviceSimulator simulator(roots);
  ASSERT_EQ(S_OK, Begin());
  for (const std::string& udn : simulator.RootUdns()) {
    ASSERT_TRUE(WaitForHistory(udn, "A", kEventTimeout)) << udn;
  }
  {
    MulticastLoss loss(10);
    Poller poller(Finder(), seconds(3));
    std::this_thread::sleep_for(seconds(120));
  }
  for (const std::string& udn : simulator.RootUdns()) EXPECT_EQ("A", HistoryOf(udn)) << udn;
  size_t gets = 0;
  for (const SimulatorLog::Line& line : SimulatorLog::Read(simulator.LogPath())) {
    if (line.kind == "http" && line.method == "GET") ++gets;
  }
  RecordProperty("description_gets", static_cast<int>(gets));
}

}  // namespace
