// The GetProtocolInfo calls the component sends ahead of the library for the
// devices a search announces: asked when the device appears, answered from what is
// in hand once, within the service's time-out, and never for a device loaded by
// FetchDevice (a connection check must reach the device).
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
#include "tests/support/Peers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char kUdn[] = "uuid:5e000000-0000-4000-8000-0000000000a1";
const char kSource[] = "http-get:*:audio/mpeg:*,http-get:*:audio/x-prefetch:*";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

SimulatedDevice Server(int delayMs = 0) {
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = kUdn;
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

  // Starts the search and waits until the device has appeared.
  void Search() {
    BStr target(L"upnp:rootdevice");
    ASSERT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
    ASSERT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(kUdn), seconds(20)));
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

// An answer that came longer ago than the service's time-out is not used: the call
// goes to the device.
TEST_F(ProtocolInfoPrefetchTest, AnAnswerOlderThanTheTimeoutIsAskedAgain) {
  DeviceSimulator simulator({Server()});
  Search();
  ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
  ComPtr<ICpService> service = SearchedService(200);
  ASSERT_TRUE(service);
  std::this_thread::sleep_for(milliseconds(600));

  HRESULT status;
  EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
  EXPECT_EQ(2u, ProtocolInfoRequests(simulator));
}

// A call still on its way is joined: the library's call waits for that answer
// rather than sending another, but no longer than its own time-out counted from
// when the call went out.
TEST_F(ProtocolInfoPrefetchTest, ACallInFlightIsJoinedWithinTheTimeout) {
  {
    DeviceSimulator simulator({Server(800)});
    Search();
    ASSERT_TRUE(WaitForRequests(simulator, 1, seconds(5)));
    ComPtr<ICpService> service = SearchedService(3000);
    ASSERT_TRUE(service);
    HRESULT status;
    EXPECT_EQ(Wide(kSource), Source(service.Get(), &status));
    EXPECT_EQ(1u, ProtocolInfoRequests(simulator));
  }
  device_.Reset();
  harness_ = std::make_unique<FinderHarness>();
  DeviceSimulator simulator({Server(3000)});
  Search();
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
