// FetchDevice builds its device proxies itself (GUPnP 1.6 does not export the
// factory function of its own proxies), so these tests check that such a proxy is
// complete: every field, embedded devices at depth, services, URLBase and a working
// action call.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/BusyComponentThread.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"

namespace {

// Gives each test a fresh finder and a scripted HTTP server whose answers are set by path. Members
// go in reverse order, so the server is gone before the harness takes down the finder and COM.
class FetchDeviceTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    server_ = std::make_unique<ScriptedHttpServer>();
  }

  ICpFinder* Finder() { return harness_->Finder(); }

  // Builds a tree three levels deep: a media server holding a renderer holding another media
  // server. A device with a controlUrl is expected to show a ConnectionManager service; `inner`
  // has none, and the tests count zero services for it.
  DeviceTexts::Device Server() {
    DeviceTexts::Device root;
    root.udn = "uuid:f0000000-0000-4000-8000-000000000001";
    root.friendlyName = "Fetched Server";
    root.modelName = "Scripted Model 7";
    root.dlnaDoc = "DMS-1.50";
    root.controlUrl = "/control/root";
    DeviceTexts::Device renderer;
    renderer.type = "urn:schemas-upnp-org:device:MediaRenderer:2";
    renderer.udn = "uuid:f0000000-0000-4000-8000-000000000002";
    renderer.friendlyName = "Embedded Renderer";
    renderer.modelName = "Scripted Renderer";
    renderer.controlUrl = "/control/renderer";
    DeviceTexts::Device inner;
    inner.type = "urn:schemas-upnp-org:device:MediaServer:1";
    inner.udn = "uuid:f0000000-0000-4000-8000-000000000003";
    inner.friendlyName = "Inner Server";
    // Children are added from the inside out because push_back stores a copy: a change made to
    // `renderer` after it was pushed would not reach `root`.
    renderer.embedded.push_back(inner);
    root.embedded.push_back(renderer);
    return root;
  }

  std::unique_ptr<FinderHarness> harness_;
  std::unique_ptr<ScriptedHttpServer> server_;
};

// Fetches one description and compares the root device's getters with the values Server() put in.
// The device type is not set there, so the expected MediaServer:1 is the default of DeviceTexts.
TEST_F(FetchDeviceTest, DeviceCarriesItsDescription) {
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server())));
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device));

  EXPECT_EQ(L"uuid:f0000000-0000-4000-8000-000000000001",
            CpCalls::Text([&](BSTR* t) { return device->GetUdn(t); }));
  EXPECT_EQ(L"Fetched Server", CpCalls::Text([&](BSTR* t) { return device->GetFriendlyName(t); }));
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaServer:1",
            CpCalls::Text([&](BSTR* t) { return device->GetDeviceType(t); }));
  EXPECT_EQ(L"Scripted Model 7", CpCalls::Text([&](BSTR* t) { return device->GetProductName(t); }));
  // Copying char by char into a wstring is a correct conversion only for ASCII, which this URL is.
  std::string url = server_->Url("/description.xml");
  EXPECT_EQ(std::wstring(url.begin(), url.end()),
            CpCalls::Text([&](BSTR* t) { return device->GetDescriptionUrl(t); }));
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returns S_OK without
  // writing its result is noticed. For GetFlagB the leftover VARIANT_TRUE does the same job.
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(S_OK, device->GetFlagA(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, device->GetFlagB(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);

  ComPtr<ICpNetworkInfo> network;
  ASSERT_EQ(S_OK, device->GetNetworkInfo(network.Out()));
  EXPECT_EQ(L"127.0.0.1", CpCalls::Text([&](BSTR* t) { return network->GetIpAddress(t); }));
  EXPECT_EQ(L"", CpCalls::Text([&](BSTR* t) { return network->GetMacAddress(t); }));
  ComPtr<ICpDeviceDetail> detail;
  ASSERT_EQ(S_OK, device->GetDeviceDetail(detail.Out()));
  EXPECT_EQ(L"", CpCalls::Text([&](BSTR* t) { return detail->GetDetailCode(t); }));

  // The count is asserted, not just expected, because the next step takes the service at index 0.
  ASSERT_EQ(1, CpCalls::ServiceCount(device.Get()));
  ComPtr<ICpService> service = CpCalls::ServiceAt(device.Get(), 0);
  ASSERT_TRUE(service);
  EXPECT_EQ(L"urn:schemas-upnp-org:service:ConnectionManager:1",
            CpCalls::Text([&](BSTR* t) { return service->GetServiceType(t); }));
}

// Walks down from the root to the renderer and on to the inner server, checking at each level that
// the embedded device answers like one fetched by itself.
TEST_F(FetchDeviceTest, EmbeddedDevicesAreWholeDevicesAtEveryDepth) {
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server())));
  // Only the renderer's control path gets an answer. An action sent to the root's control URL by
  // mistake would not bring back "a,b" and would leave the request count below at 0.
  server_->Set("/control/renderer",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("", "a,b")));
  ComPtr<ICpDevice> root;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &root));

  ASSERT_EQ(1, CpCalls::EmbeddedCount(root.Get()));
  ComPtr<ICpDevice> renderer = CpCalls::EmbeddedAt(root.Get(), 0);
  ASSERT_TRUE(renderer);
  EXPECT_EQ(L"uuid:f0000000-0000-4000-8000-000000000002",
            CpCalls::Text([&](BSTR* t) { return renderer->GetUdn(t); }));
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaRenderer:2",
            CpCalls::Text([&](BSTR* t) { return renderer->GetDeviceType(t); }));
  // The root reports VARIANT_TRUE for this same flag, so an embedded device that merely passed on
  // its root's value would fail here.
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(S_OK, renderer->GetFlagA(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);

  // The embedded device's service calls its own control URL.
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(CpCalls::ServiceAt(renderer.Get(), 0).Get(), &result));
  HRESULT status;
  EXPECT_EQ(L"a,b", CpCalls::OutArgument(result.Get(), L"Sink", &status));
  EXPECT_EQ(1u, server_->RequestsFor("/control/renderer").size());

  ASSERT_EQ(1, CpCalls::EmbeddedCount(renderer.Get()));
  ComPtr<ICpDevice> inner = CpCalls::EmbeddedAt(renderer.Get(), 0);
  ASSERT_TRUE(inner);
  EXPECT_EQ(L"Inner Server", CpCalls::Text([&](BSTR* t) { return inner->GetFriendlyName(t); }));
  EXPECT_EQ(0, CpCalls::ServiceCount(inner.Get()));
  EXPECT_EQ(0, CpCalls::EmbeddedCount(inner.Get()));
  // Embedded devices share the description of their root.
  std::string url = server_->Url("/description.xml");
  EXPECT_EQ(std::wstring(url.begin(), url.end()),
            CpCalls::Text([&](BSTR* t) { return inner->GetDescriptionUrl(t); }));
}

// The library's walk over a device (every getter, the embedded devices and
// services, and the release of what it obtained) needs nothing of the component
// thread: it completes while that thread is kept busy.
TEST_F(FetchDeviceTest, WalkingADeviceWaitsForNothingOnTheComponentThread) {
  // The fetch is finished before the component thread is made busy: only the walk and the releases
  // have to do without that thread.
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server())));
  ComPtr<ICpDevice> root;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &root));

  BusyComponentThread busy;
  std::vector<std::wstring> texts;
  // The walk calls itself for embedded devices, which a lambda held in an `auto` variable could
  // not do by name; hence the std::function captured by reference.
  std::function<void(ICpDevice*)> walk = [&](ICpDevice* device) {
    // These five getters share one signature, so their member pointers fit in one list. The order
    // matters: the check at the end of the test finds a text by its position.
    for (auto get : {&ICpDevice::GetUdn, &ICpDevice::GetFriendlyName, &ICpDevice::GetDeviceType,
                     &ICpDevice::GetProductName, &ICpDevice::GetDescriptionUrl}) {
      texts.push_back(CpCalls::Text([&](BSTR* t) { return (device->*get)(t); }));
    }
    VARIANT_BOOL flag = VARIANT_FALSE;
    device->GetFlagA(&flag);
    ComPtr<ICpNetworkInfo> info;
    EXPECT_EQ(S_OK, device->GetNetworkInfo(info.Out()));
    for (LONG i = 0; i < CpCalls::ServiceCount(device); ++i) {
      ComPtr<ICpService> service = CpCalls::ServiceAt(device, i);
      texts.push_back(CpCalls::Text([&](BSTR* t) { return service->GetServiceType(t); }));
    }
    // Children come after the device's own texts and services, so `texts` is in depth-first order
    // with the innermost device last. Each child is held by a temporary that is released when its
    // walk returns.
    for (LONG i = 0; i < CpCalls::EmbeddedCount(device); ++i) {
      walk(CpCalls::EmbeddedAt(device, i).Get());
    }
  };
  walk(root.Get());
  // Drops the last reference held here while the thread is still busy, so that releasing the
  // device is tested along with reading it.
  root.Reset();
  EXPECT_TRUE(busy.Release()) << "a getter or a release waited for the component thread";
  // Root and renderer add five texts and one service type each, 12 in all; the inner server adds
  // five texts and no service. That makes 17, and 17 - 4 = 13 is the inner server's second text,
  // its friendly name.
  EXPECT_EQ(L"Inner Server", texts[texts.size() - 4]);
}

// Uses several services and two children, since a list of one could not show a wrong order.
TEST_F(FetchDeviceTest, ListsKeepTheOrderOfTheDescription) {
  DeviceTexts::Device root = Server();
  root.otherServices = {"urn:schemas-upnp-org:service:ContentDirectory:1",
                        "urn:schemas-upnp-org:service:AVTransport:1"};
  DeviceTexts::Device second;
  second.udn = "uuid:f0000000-0000-4000-8000-000000000009";
  second.friendlyName = "Second Child";
  // Server() has already put the renderer in this list, so the new child becomes the second one.
  root.embedded.push_back(second);
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(root)));
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device));

  std::vector<std::wstring> types;
  for (LONG i = 0; i < CpCalls::ServiceCount(device.Get()); ++i) {
    ComPtr<ICpService> service = CpCalls::ServiceAt(device.Get(), i);
    types.push_back(CpCalls::Text([&](BSTR* t) { return service->GetServiceType(t); }));
  }
  // ConnectionManager comes last although it is always there: the description lists
  // `otherServices` before it. For this device ServiceAt(…, 0) would therefore be
  // ContentDirectory.
  EXPECT_EQ(std::vector<std::wstring>({L"urn:schemas-upnp-org:service:ContentDirectory:1",
                                       L"urn:schemas-upnp-org:service:AVTransport:1",
                                       L"urn:schemas-upnp-org:service:ConnectionManager:1"}),
            types);
  std::vector<std::wstring> names;
  for (LONG i = 0; i < CpCalls::EmbeddedCount(device.Get()); ++i) {
    ComPtr<ICpDevice> child = CpCalls::EmbeddedAt(device.Get(), i);
    names.push_back(CpCalls::Text([&](BSTR* t) { return child->GetFriendlyName(t); }));
  }
  EXPECT_EQ(std::vector<std::wstring>({L"Embedded Renderer", L"Second Child"}), names);
}

// The description comes from one server and names another as its URLBase. The root's control URL
// is a bare path, so the host that receives the action shows which base was used.
TEST_F(FetchDeviceTest, RelativeControlUrlsFollowUrlBase) {
  ScriptedHttpServer other;
  other.Set("/control/root",
            ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("x", "")));
  server_->Set(
      "/description.xml",
      ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server(), other.Url("/"))));
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device));
  ComPtr<ICpActionResult> result;
  EXPECT_EQ(S_OK, CpCalls::GetProtocolInfo(CpCalls::ServiceAt(device.Get(), 0).Get(), &result));
  // Both counts matter: the action reached the server named by URLBase, and it was not also tried
  // at the one that served the description.
  EXPECT_EQ(1u, other.RequestsFor("/control/root").size());
  EXPECT_EQ(0u, server_->RequestsFor("/control/root").size());
}

// Headers are put in the set before the fetch, then read back from the request the server
// received.
TEST_F(FetchDeviceTest, SendsHeaderSetAWithTheRequest) {
  ComPtr<ICpHeaderSet> headers;
  ASSERT_EQ(S_OK, Finder()->GetHeaderSetA(headers.Out()));
  BStr name(L"X-AV-Client-Info");
  BStr first(L"av=5.0;hn=\"first\";");
  BStr second(L"av=5.0;hn=\"second\";");
  ASSERT_EQ(S_OK, headers->SetHeader(name.Get(), first.Get()));
  // Setting the same name again replaces the first value: the request is expected to carry
  // "second" alone, not both values joined.
  ASSERT_EQ(S_OK, headers->SetHeader(name.Get(), second.Get()));
  BStr unit(L"X-AV-Physical-Unit-Info");
  BStr unitValue(L"pa=\"abc\"");
  ASSERT_EQ(S_OK, headers->SetHeader(unit.Get(), unitValue.Get()));
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server())));

  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device));
  std::vector<ScriptedHttpServer::Request> requests = server_->RequestsFor("/description.xml");
  // Asserted because the checks below index requests[0]; it also shows that one fetch makes
  // exactly one GET.
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("av=5.0;hn=\"second\";", requests[0].Header("X-AV-Client-Info"));
  EXPECT_EQ("pa=\"abc\"", requests[0].Header("X-AV-Physical-Unit-Info"));
  EXPECT_EQ("GET", requests[0].method);
}

// One row of the failure table: the reply the server gives, the HRESULT the fetch must return and
// the text its error object must carry.
struct FailureCase {
  const char* what;
  ScriptedHttpServer::Reply reply;
  HRESULT expected;
  const wchar_t* source;  // the error object's source text
};

// A well-formed answer that comes late. Its body should play no part, since the caller's time-out
// is meant to pass first.
ScriptedHttpServer::Reply Delayed(int delayMs) {
  ScriptedHttpServer::Reply reply = ScriptedHttpServer::Ok("text/xml", "<root/>");
  reply.delayMs = delayMs;
  return reply;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one FetchDeviceTest already has.
class FetchDeviceFailure : public FetchDeviceTest,
                           public testing::WithParamInterface<FailureCase> {};

TEST_P(FetchDeviceFailure, IsReportedWithTheComponentCodes) {
  const FailureCase& c = GetParam();
  // Well under the 5000 ms of the delayed row, so that row ends by time-out and not by its answer,
  // and the test stays short.
  ASSERT_EQ(S_OK, Finder()->SetTimeout(500));
  server_->Set("/description.xml", c.reply);
  ComPtr<ICpDevice> device;
  EXPECT_EQ(c.expected, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device))
      << c.what;
  EXPECT_FALSE(device) << c.what;
  // Read right after the failed fetch, because COM keeps one error object per thread and a later
  // call may replace it.
  EXPECT_EQ(c.source, CpCalls::ErrorSource()) << c.what;
}

// The rows fall into three groups. An HTTP error status gives CP_E_HTTP_STATUS with the number as
// source text; a complete but unusable answer gives CP_E_BAD_RESPONSE; a connection that breaks
// off or stays silent gives CP_E_UNREACHABLE. The "cut off" row belongs to the last group despite
// its status 200: it promises 4000 bytes and sends only the 14 of "<root><device>".
INSTANTIATE_TEST_SUITE_P(
    Answers, FetchDeviceFailure,
    testing::Values(
        FailureCase{"not found", ScriptedHttpServer::Status(404, "<html/>"), CP_E_HTTP_STATUS,
                    L"404"},
        FailureCase{"server error", ScriptedHttpServer::Status(503, "<html/>"), CP_E_HTTP_STATUS,
                    L"503"},
        FailureCase{"not XML", ScriptedHttpServer::Ok("text/xml", "this is no XML"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"no device element",
                    ScriptedHttpServer::Ok("text/xml", "<?xml version=\"1.0\"?><root/>"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"device without UDN",
                    ScriptedHttpServer::Ok("text/xml",
                                           "<root><device><friendlyName>x"
                                           "</friendlyName></device></root>"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"not HTTP", ScriptedHttpServer::Raw("SSH-2.0-OpenSSH\r\n\r\n"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{
            "cut off",
            ScriptedHttpServer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n<root><device>",
                                    58),
            CP_E_UNREACHABLE, L""},
        FailureCase{"no answer in time", Delayed(5000), CP_E_UNREACHABLE, L""}),
    CaseName());

// A connection nobody accepts gets the same code as an answer that comes too late, so callers
// cannot tell the two apart by the HRESULT.
TEST_F(FetchDeviceTest, ClosedPortIsUnreachable) {
  ComPtr<ICpDevice> device;
  // Port 9 (discard) has no listener in the namespace.
  EXPECT_EQ(CP_E_UNREACHABLE, CpCalls::Fetch(Finder(), "http://127.0.0.1:9/d.xml", &device));
  EXPECT_FALSE(device);
}

TEST_F(FetchDeviceTest, OnlyHttpUrlsAreFetched) {
  // Keeps the host, port and path of the live server and drops the scheme. The https and ftp rows
  // thus name a place that does answer, and only the scheme can be the reason for refusing them.
  std::string path = server_->Url("/description.xml").substr(strlen("http://"));
  std::vector<std::string> urls = {"https://" + path,
                                   "ftp://" + path,
                                   "file:///etc/passwd",
                                   "http://",
                                   "http:///x.xml",
                                   "not a url",
                                   ""};
  for (const std::string& url : urls) {
    ComPtr<ICpDevice> device;
    EXPECT_EQ(E_INVALIDARG, CpCalls::Fetch(Finder(), url, &device)) << url;
    EXPECT_FALSE(device) << url;
  }
  // Shows that the URLs were turned down before anything was sent, not after a failed attempt.
  EXPECT_TRUE(server_->Requests().empty());
  ComPtr<ICpDevice> device;
  // The URL is null too, which alone would be a bad argument; E_POINTER shows that the missing out
  // pointer takes precedence.
  EXPECT_EQ(E_POINTER, Finder()->FetchDevice(nullptr, nullptr));
}

// A device and a service obtained earlier must stay usable, network calls included, once the
// finder is released. The harness itself lives on, so COM stays joined and the component
// registered.
TEST_F(FetchDeviceTest, DeviceOutlivesItsFinder) {
  server_->Set("/description.xml",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(Server())));
  server_->Set("/control/root",
               ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("s1,s2", "")));
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(Finder(), server_->Url("/description.xml"), &device));
  ComPtr<ICpService> service = CpCalls::ServiceAt(device.Get(), 0);
  // The recorder is unadvised first because ReleaseFinder drops the connection point that Unadvise
  // needs.
  harness_->Unadvise();
  harness_->ReleaseFinder();

  EXPECT_EQ(L"Fetched Server", CpCalls::Text([&](BSTR* t) { return device->GetFriendlyName(t); }));
  ComPtr<ICpActionResult> result;
  // The action is the harder half: unlike the name above, its answer has to be fetched over HTTP
  // with no finder left.
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(service.Get(), &result));
  HRESULT status;
  EXPECT_EQ(L"s1,s2", CpCalls::OutArgument(result.Get(), L"Source", &status));
}

}  // namespace

namespace {

// With the interface setting naming no interface of this machine the finder has no
// context at all; a fetch then waits for one only as long as its time-out.
TEST(FetchDeviceWithoutInterfaceTest, FailsWhenNoInterfaceComes) {
  // Built here and not in the fixture, whose harness always uses the default interfaces.
  FinderHarness harness(L"nonexistent0");
  ScriptedHttpServer server;
  // A request that did get through would fail with CP_E_BAD_RESPONSE, as this body has no device
  // element. CP_E_UNREACHABLE below therefore tells the missing interface apart from a poor
  // answer.
  server.Set("/d.xml", ScriptedHttpServer::Ok("text/xml", "<root/>"));
  ASSERT_EQ(S_OK, harness.Finder()->SetTimeout(300));
  ComPtr<ICpDevice> device;
  EXPECT_EQ(CP_E_UNREACHABLE, CpCalls::Fetch(harness.Finder(), server.Url("/d.xml"), &device));
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
