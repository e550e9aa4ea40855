// The URLs a device gives are checked before anything is asked of them: a LAN
// device's LOCATION that points at this host's loopback, at a name or carries
// user-info is never fetched; a description whose URLBase is not usable is refused;
// a control URL that is not a usable http URL fails the action call without a
// request (the calls crashed inside GUPnP before).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/BStr.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/controlpoint/SsdpAnnouncer.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SsdpProbe.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Widens byte by byte, which is right for ASCII only; the UDNs passed here are ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Description(const std::string& udn, const std::string& controlUrl = "/control",
                        const std::string& urlBase = "") {
  DeviceTexts::Device device;
  device.udn = udn;
  device.friendlyName = "Checked";
  device.controlUrl = controlUrl;
  return DeviceTexts::Description(device, urlBase);
}

std::string PortOf(const std::string& url) {
  size_t colon = url.rfind(':');
  return url.substr(colon + 1, url.find('/', colon) - colon - 1);
}

TEST(DeviceUrlUseTest, ALanDeviceNamingAnotherPlaceThanItsNetworkIsNeverFetched) {
  FinderHarness harness;
  // Nothing in this test may read from `local`, so any request it gets is a failure. `lan` also
  // serves the good device, which is why its two descriptions have separate paths.
  ScriptedHttpServer local(PrivateNetwork::kLoopbackAddress);
  ScriptedHttpServer lan(PrivateNetwork::kPeerAddress);
  const std::string good = "uuid:0c000000-0000-4000-8000-000000000001";
  local.Set("/d.xml", ScriptedHttpServer::Ok("text/xml", Description("uuid:0c-local")));
  lan.Set("/d.xml", ScriptedHttpServer::Ok("text/xml", Description("uuid:0c-userinfo")));
  lan.Set("/good.xml", ScriptedHttpServer::Ok("text/xml", Description(good)));
  // Each entry pairs a UDN with its LOCATION. The name and user-info entries reuse the ports of
  // the running servers, so a wrongful fetch would find a listener and leave a recorded request
  // instead of failing unnoticed.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"uuid:0c-local", local.Url("/d.xml")},
      {"uuid:0c-name", "http://localhost:" + PortOf(local.Url("/d.xml")) + "/d.xml"},
      {"uuid:0c-userinfo", "http://user:pw@" + std::string(PrivateNetwork::kPeerAddress) + ":" +
                               PortOf(lan.Url("/d.xml")) + "/d.xml"},
  };
  // Opened before BeginSearch so that the first M-SEARCH is not missed.
  SsdpProbe onLan(PrivateNetwork::kPeerAddress);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  // The search's control point on tv0 is listening once its M-SEARCH goes out.
  const std::string sender = std::string(PrivateNetwork::kControlPointAddress) + ":";
  ASSERT_TRUE(onLan.WaitForSearches(
      [&sender](const std::vector<SsdpMessage>& searches) {
        for (const SsdpMessage& search : searches) {
          if (search.from.compare(0, sender.size(), sender) == 0) return true;
        }
        return false;
      },
      seconds(10)));
  std::vector<std::unique_ptr<SsdpAnnouncer>> announcers;
  for (const auto& device : hostile) {
    announcers.push_back(
        std::make_unique<SsdpAnnouncer>(PrivateNetwork::kPeerAddress, device.first));
    announcers.back()->Alive(device.second, 300);
  }
  // The same peer address announces an acceptable device last. Its appearance shows that
  // announcements from there are heard, so the zero counts below do not merely come from a finder
  // that heard nothing.
  SsdpAnnouncer normal(PrivateNetwork::kPeerAddress, good);
  normal.Alive(lan.Url("/good.xml"), 300);

  ASSERT_TRUE(harness.Events().WaitFor(DISPID_CpDeviceAppeared, Wide(good), seconds(10)));
  // The hostile announcements came first; what was asked of them has arrived by now.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(0u, local.Requests().size());
  EXPECT_EQ(0u, lan.RequestsFor("/d.xml").size());
  for (const auto& device : hostile) {
    EXPECT_EQ(0, harness.Events().Count(DISPID_CpDeviceAppeared, Wide(device.first)));
  }
}

// A finder and a server of the description the case names.
class ScriptedDescription {
 public:
  explicit ScriptedDescription(const std::string& description) {
    server_.Set("/d.xml", ScriptedHttpServer::Ok("text/xml", description));
  }
  HRESULT Fetch(ComPtr<ICpDevice>* device) {
    return CpCalls::Fetch(harness_.Finder(), server_.Url("/d.xml"), device);
  }
  const ScriptedHttpServer& Server() const { return server_; }

 private:
  FinderHarness harness_;
  ScriptedHttpServer server_;
};

struct BaseCase {
  const char* what;
  const char* urlBase;
  HRESULT expected;
};

class UrlBaseTest : public testing::TestWithParam<BaseCase> {};

TEST_P(UrlBaseTest, ADescriptionWithAnUnusableUrlBaseIsRefused) {
  ScriptedDescription scripted(
      Description("uuid:0c000000-0000-4000-8000-000000000002", "control", GetParam().urlBase));
  ComPtr<ICpDevice> device;
  EXPECT_EQ(GetParam().expected, scripted.Fetch(&device));
}

// The first case shows that a well-formed http base on loopback is accepted here. A wrong scheme
// counts as a bad response, while a well-formed http address on another network gives
// CP_E_UNREACHABLE.
INSTANTIATE_TEST_SUITE_P(
    Bases, UrlBaseTest,
    testing::Values(BaseCase{"local", "http://127.0.0.1:9/", S_OK},
                    BaseCase{"not http", "ftp://127.0.0.1/", CP_E_BAD_RESPONSE},
                    BaseCase{"file", "file:///etc/", CP_E_BAD_RESPONSE},
                    BaseCase{"another network", "http://10.99.0.1/", CP_E_UNREACHABLE}),
    CaseName());

struct ControlCase {
  const char* what;
  const char* controlUrl;
  HRESULT expected;
};

class ControlUrlTest : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlUrlTest, AnUnusableControlUrlFailsTheCallWithoutARequest) {
  ScriptedDescription scripted(
      Description("uuid:0c000000-0000-4000-8000-000000000003", GetParam().controlUrl));
  ComPtr<ICpDevice> device;
  // The description is accepted in spite of its control URL; the error surfaces only when the
  // action is called.
  ASSERT_EQ(S_OK, scripted.Fetch(&device));
  // Index 0 is the ConnectionManager, since the description lists no other services before it.
  ComPtr<ICpService> service = CpCalls::ServiceAt(device.Get(), 0);
  ASSERT_TRUE(service);
  ComPtr<ICpActionResult> result;
  EXPECT_EQ(GetParam().expected, CpCalls::GetProtocolInfo(service.Get(), &result));
  // Fetching the description accounts for the one request. Had a text such as "x:" been taken as a
  // path relative to the description, the call would have come to this server and made it two.
  EXPECT_EQ(1u, scripted.Server().Requests().size()) << "only the description was asked for";
}

// The "no host" case has the right scheme and still fails as a bad response; only the complete
// http URL on another network gives CP_E_UNREACHABLE.
INSTANTIATE_TEST_SUITE_P(
    ControlUrls, ControlUrlTest,
    testing::Values(ControlCase{"scheme only", "x:", CP_E_BAD_RESPONSE},
                    ControlCase{"file", "file:///etc/passwd", CP_E_BAD_RESPONSE},
                    ControlCase{"data", "data:,x", CP_E_BAD_RESPONSE},
                    ControlCase{"no host", "http://", CP_E_BAD_RESPONSE},
                    ControlCase{"udn", "uuid:0c000000-0000-4000-8000-000000000003",
                                CP_E_BAD_RESPONSE},
                    ControlCase{"another network", "http://10.99.0.1/control", CP_E_UNREACHABLE}),
    CaseName());

}  // namespace
