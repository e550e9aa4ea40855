// The GetProtocolInfo calls the component sends ahead of the library for the
// devices a search finds: asked before the device is announced, which waits until
// the answers of its tree are settled, answered from what is in hand once, within the
// service's time-out, and never for a device loaded by FetchDevice (a connection
// check must reach the device).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/BusyComponentThread.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char kUdn[] = "uuid:5e000000-0000-4000-8000-0000000000a1";
const char kSource[] = "http-get:*:audio/mpeg:*,http-get:*:audio/x-prefetch:*";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

SimulatedDevice Server(int delayMs = 0, const char* udn = kUdn) {
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = udn;
  server.friendlyName = "Prefetched Server";
  server.source = kSource;
  server.delayMs = delayMs;
  return server;
}

// The GetProtocolInfo requests the simulator received so far.
size_t ProtocolInfoRequests(const DeviceSimulator& simulator) {
  std::vector<SimulatorLog::Line> lines = SimulatorLog::Read(simulator.LogPath());
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(),
      [](const SimulatorLog::Line& line) { return line.kind == "http" && line.method == "POST"; }));
}

bool WaitForRequests(const DeviceSimulator& simulator, size_t count, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (ProtocolInfoRequests(simulator) < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

class ProtocolInfoPrefetchTest : public testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<FinderHarness>(); }

  void BeginSearch() {
    BStr target(L"upnp:rootdevice");
    ASSERT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
  }

  // Starts the search and waits until the device has appeared.
  void Search() {
    BeginSearch();
    ASSERT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(kUdn), seconds(20)));
  }

  // The library's call of `service` ends at once with `expected` (and, on success, the
  // Source of kSource), and asks the device nothing: `simulator` has had `requests`.
  static void ExpectTakenAtOnce(ICpService* service, HRESULT expected,
                                const DeviceSimulator& simulator, size_t requests) {
    ASSERT_TRUE(service);
    const auto start = std::chrono::steady_clock::now();
    HRESULT status;
    const std::wstring source = Source(service, &status);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(300));
    EXPECT_EQ(expected, status);
    if (SUCCEEDED(expected)) {
      EXPECT_EQ(Wide(kSource), source);
    }
    EXPECT_EQ(requests, ProtocolInfoRequests(simulator));
  }

  int Appearances(const char* udn = kUdn) {
    return harness_->Events().Count(DISPID_CpDeviceAppeared, Wide(udn));
  }

  // The ConnectionManager of the device the search found, looked up as the library
  // does; the device is held, as the library holds it while it records it (once it
  // is let go, what was asked for it is dropped).
  ComPtr<ICpService> SearchedService(LONG timeoutMs = 3000) {
    BStr udn(Wide(kUdn));
    device_.Reset();
    EXPECT_EQ(S_OK, harness_->Finder()->LookupDevice(udn.Get(), device_.Out()));
    ComPtr<ICpService> service;
    if (device_) service = CpCalls::ServiceAt(device_.Get(), 0);
    if (service) service->SetTimeout(timeoutMs);
    return service;
  }

  // GetProtocolInfo's Source, or the failure.
  static std::wstring Source(ICpService* service, HRESULT* status) {
    ComPtr<ICpActionResult> result;
    *status = CpCalls::GetProtocolInfo(service, &result);
    if (FAILED(*status)) return L"";
    HRESULT read;
    return CpCalls::OutArgument(result.Get(), L"Source", &read);
  }

  std::unique_ptr<FinderHarness> harness_;
  ComPtr<ICpDevice> device_;
};

// Asked as the device appears; the library's call takes that answer without a
// request of its own, and only once; its Source and Sink are read without the
// component thread.
TEST_F(ProtocolInfoPrefetchTest, TheAnswerAskedAheadIsTakenOnce) {
  DeviceSimulator simulator({Server()});
  Search();
  ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5))) << "nothing was asked ahead";
  ComPtr<ICpService> service = SearchedService();
  ASSERT_TRUE(service);

  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(service.Get(), &result));
  EXPECT_EQ(1u, ProtocolInfoRequests(simulator));
  {
    BusyComponentThread busy;
    HRESULT source;
    HRESULT sink;
    EXPECT_EQ(Wide(kSource), CpCalls::OutArgument(result.Get(), L"Source", &source));
    EXPECT_EQ(L"", CpCalls::OutArgument(result.Get(), L"Sink", &sink));
    EXPECT_EQ(S_OK, source);
    EXPECT_EQ(S_OK, sink);
    EXPECT_TRUE(busy.Release()) << "reading the answer waited for the component thread";
  }
  result.Reset();

  HRESULT status;
  EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
  EXPECT_EQ(2u, ProtocolInfoRequests(simulator)) << "a second call goes to the device";
}

// An answer in hand is taken however long after it came the library asks for it (the
// library asks in turn, after the devices announced before); only one kept longer
// than KeepMicroseconds is dropped. An answer the device took longer to give than the
// calling service's time-out is taken as "did not answer in time", as the service's
// own call would have ended; the device is not asked again.
TEST_F(ProtocolInfoPrefetchTest, AnAnswerInHandIsTakenWithinTheCallersTimeout) {
  {
    DeviceSimulator simulator({Server()});
    Search();
    ComPtr<ICpService> service = SearchedService(200);
    ASSERT_TRUE(service);
    std::this_thread::sleep_for(milliseconds(600));
    HRESULT status;
    EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
    EXPECT_EQ(1u, ProtocolInfoRequests(simulator));
  }
  device_.Reset();
  harness_ = std::make_unique<FinderHarness>();
  DeviceSimulator simulator({Server(800)});
  Search();
  ExpectTakenAtOnce(SearchedService(500).Get(), CP_E_UNREACHABLE, simulator, 1);
}

// A call still on its way when the library looks the device up (before it was
// announced) is joined: the library's call waits for that answer rather than sending
// another, but no longer than its own time-out counted from when the call went out.
TEST_F(ProtocolInfoPrefetchTest, ACallInFlightIsJoinedWithinTheTimeout) {
  {
    DeviceSimulator simulator({Server(800)});
    BeginSearch();
    ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
    ComPtr<ICpService> service = SearchedService(3000);
    ASSERT_TRUE(service);
    EXPECT_EQ(0, Appearances()) << "announced before its answer came";
    HRESULT status;
    EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
    EXPECT_EQ(1u, ProtocolInfoRequests(simulator));
  }
  device_.Reset();
  harness_ = std::make_unique<FinderHarness>();
  DeviceSimulator simulator({Server(3000)});
  BeginSearch();
  ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
  ComPtr<ICpService> service = SearchedService(500);
  ASSERT_TRUE(service);
  auto start = std::chrono::steady_clock::now();
  HRESULT status;
  Source(service.Get(), &status);
  EXPECT_EQ(CP_E_UNREACHABLE, status);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2500))
      << "the caller waited past its time-out";
  EXPECT_EQ(1u, ProtocolInfoRequests(simulator));
}

// The time from the request that reached `simulator` first to the appearance of `udn`.
milliseconds AppearedAfterAsked(const EventRecorder& events, const DeviceSimulator& simulator,
                                const char* udn) {
  std::chrono::steady_clock::time_point asked;
  EXPECT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
  asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(events.WaitFor(DISPID_CpDeviceAppeared, Wide(udn), seconds(20)));
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - asked);
}

// The device is announced once its answer is in hand, and the library's call then
// takes it at once.
TEST_F(ProtocolInfoPrefetchTest, ADeviceIsAnnouncedOnceItsAnswerIsInHand) {
  DeviceSimulator simulator({Server(800)});
  BeginSearch();
  EXPECT_GE(AppearedAfterAsked(harness_->Events(), simulator, kUdn), milliseconds(600));
  ExpectTakenAtOnce(SearchedService(3000).Get(), S_OK, simulator, 1);
}

// A ConnectionManager that never answers: its device is announced at the call's
// time-out, which is the finder's until the library gives a service one and then the
// service's, and the library's call then ends at once, without a request of its own.
TEST_F(ProtocolInfoPrefetchTest, AHangingDeviceIsAnnouncedAtTheTimeoutTheServicesHave) {
  ASSERT_EQ(S_OK, harness_->Finder()->SetTimeout(700));
  DeviceSimulator first({Server(600000)});
  BeginSearch();
  const milliseconds announced = AppearedAfterAsked(harness_->Events(), first, kUdn);
  EXPECT_GE(announced, milliseconds(500));
  EXPECT_LT(announced, milliseconds(2500));
  ExpectTakenAtOnce(SearchedService(300).Get(), CP_E_UNREACHABLE, first, 1);

  const char kLater[] = "uuid:5e000000-0000-4000-8000-0000000000a2";
  DeviceSimulator::Options elsewhere;
  elsewhere.firstAddress = "127.0.2.1";
  DeviceSimulator second({Server(600000, kLater)}, elsewhere);
  EXPECT_LT(AppearedAfterAsked(harness_->Events(), second, kLater), milliseconds(600))
      << "the prefetch kept the finder's time-out";
}

// A device that drips its answer does not hold up another found after it.
TEST_F(ProtocolInfoPrefetchTest, ASlowDeviceDelaysOnlyItself) {
  ASSERT_EQ(S_OK, harness_->Finder()->SetTimeout(3000));
  SimulatedDevice slow = Server();
  slow.answer = "drip";
  DeviceSimulator dripping({slow});
  BeginSearch();
  ASSERT_TRUE(WaitForRequests(dripping, 1, seconds(5)));
  const char kFast[] = "uuid:5e000000-0000-4000-8000-0000000000a3";
  DeviceSimulator::Options elsewhere;
  elsewhere.firstAddress = "127.0.2.1";
  DeviceSimulator fast({Server(0, kFast)}, elsewhere);
  ASSERT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(kFast), seconds(20)));
  EXPECT_EQ(0, Appearances()) << "the dripping device was announced before its time-out";
  EXPECT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(kUdn), seconds(20)));
}

// A root is announced once the answers of its embedded devices are settled too, and
// each of them is then taken at once.
TEST_F(ProtocolInfoPrefetchTest, ARootWaitsForItsEmbeddedDevices) {
  SimulatedDevice root = Server();
  root.embedded.push_back(Server(800, "uuid:5e000000-0000-4000-8000-0000000000a4"));
  DeviceSimulator simulator({root});
  BeginSearch();
  EXPECT_GE(AppearedAfterAsked(harness_->Events(), simulator, kUdn), milliseconds(600));
  ComPtr<ICpService> service = SearchedService(3000);
  ASSERT_TRUE(service);
  ComPtr<ICpService> embedded = CpCalls::ServiceAt(CpCalls::EmbeddedAt(device_.Get(), 0).Get(), 0);
  ExpectTakenAtOnce(service.Get(), S_OK, simulator, 2);
  ExpectTakenAtOnce(embedded.Get(), S_OK, simulator, 2);
}

// A device that leaves while its answer is still awaited is never announced, and so
// never withdrawn.
TEST_F(ProtocolInfoPrefetchTest, ADeviceThatLeavesBeforeItsAnnouncementIsNotHeardOf) {
  ASSERT_EQ(S_OK, harness_->Finder()->SetTimeout(1500));
  SimulatedDevice slow = Server();
  slow.answer = "drip";
  DeviceSimulator simulator({slow});
  BeginSearch();
  ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
  ASSERT_TRUE(simulator.Leave());
  std::this_thread::sleep_for(seconds(2));
  EXPECT_EQ(0, Appearances());
  EXPECT_EQ(0, harness_->Events().Count(DISPID_CpDeviceDisappeared, Wide(kUdn)));
}

// FetchDevice, the library's connection check, always asks the device itself.
TEST_F(ProtocolInfoPrefetchTest, AFetchedDeviceAsksTheDevice) {
  DeviceSimulator simulator({Server()});
  Search();
  ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
  ComPtr<ICpDevice> fetched;
  ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), simulator.DescriptionUrl(kUdn), &fetched));
  ComPtr<ICpService> service = CpCalls::ServiceAt(fetched.Get(), 0);
  ASSERT_TRUE(service);

  HRESULT status;
  EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
  EXPECT_EQ(2u, ProtocolInfoRequests(simulator));
}

}  // namespace
