// Debian's real peers: minidlna (a media server) and gmediarender (a media
// renderer), found by the search and asked for their protocolInfo lists, which must
// be what each peer answers to a plain SOAP request of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;

constexpr auto kDiscoveryTimeout = seconds(30);
constexpr const char* kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

size_t Entries(const std::wstring& list) {
  return list.empty() ? 0 : 1 + std::count(list.begin(), list.end(), L',');
}

// What the comparisons with a peer's own answer rely on: a list of distinct
// http-get entries, each ending in `suffix` when one is given. Their number depends on the
// installed versions (gmediarender's on the GStreamer plugins present), so it is recorded, not
// fixed.
void ExpectHttpGetList(const std::wstring& list, const char* property,
                       const std::wstring& suffix = L"") {
  std::set<std::wstring> distinct;
  size_t at = 0;
  while (at <= list.size() && !list.empty()) {
    size_t comma = std::min(list.find(L',', at), list.size());
    std::wstring entry = list.substr(at, comma - at);
    EXPECT_EQ(0u, entry.rfind(L"http-get:*:", 0)) << std::string(entry.begin(), entry.end());
    EXPECT_TRUE(distinct.insert(entry).second) << std::string(entry.begin(), entry.end());
    EXPECT_TRUE(entry.size() >= suffix.size() &&
                entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
        << std::string(entry.begin(), entry.end());
    at = comma + 1;
  }
  EXPECT_FALSE(distinct.empty());
  testing::Test::RecordProperty(property, static_cast<int>(distinct.size()));
}

// What the peer itself answers: its ConnectionManager's GetProtocolInfo, asked with
// a request of the test's own.
struct PeerAnswer {
  std::wstring source;
  std::wstring sink;
};

PeerAnswer AskPeer(const std::string& descriptionUrl) {
  HttpResponse description = HttpProbe::Get(descriptionUrl);
  std::string controlUrl;
  for (const std::string& service : XmlText::Elements(description.body, "service")) {
    if (XmlText::Text(service, "serviceType") == kConnectionManager) {
      controlUrl = XmlText::Text(service, "controlURL");
    }
  }
  std::string base = XmlText::Text(description.body, "URLBase");
  HttpResponse answer = HttpProbe::GetProtocolInfo(
      HttpProbe::Resolve(base.empty() ? descriptionUrl : base, controlUrl), kConnectionManager);
  PeerAnswer peer;
  peer.source = Wide(XmlText::Text(answer.body, "Source"));
  peer.sink = Wide(XmlText::Text(answer.body, "Sink"));
  return peer;
}

ComPtr<ICpService> ConnectionManagerOf(ICpDevice* device) {
  for (LONG i = 0; i < CpCalls::ServiceCount(device); ++i) {
    ComPtr<ICpService> service = CpCalls::ServiceAt(device, i);
    if (CpCalls::Text([&](BSTR* t) { return service->GetServiceType(t); }) ==
        Wide(kConnectionManager)) {
      return service;
    }
  }
  return ComPtr<ICpService>();
}

class PeerTest : public testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<FinderHarness>(); }

  ComPtr<ICpDevice> Discover(const std::string& udn) {
    BStr target(L"upnp:rootdevice");
    EXPECT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
    EXPECT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(udn), kDiscoveryTimeout));
    BStr text(Wide(udn));
    ComPtr<ICpDevice> device;
    EXPECT_EQ(S_OK, harness_->Finder()->LookupDevice(text.Get(), device.Out()));
    return device;
  }

  PeerAnswer AskThroughComponent(ICpDevice* device) {
    PeerAnswer answer;
    ComPtr<ICpService> manager = ConnectionManagerOf(device);
    EXPECT_TRUE(manager);
    if (!manager) return answer;
    ComPtr<ICpActionResult> result;
    EXPECT_EQ(S_OK, CpCalls::GetProtocolInfo(manager.Get(), &result));
    if (!result) return answer;
    HRESULT status;
    answer.source = CpCalls::OutArgument(result.Get(), L"Source", &status);
    EXPECT_EQ(S_OK, status);
    answer.sink = CpCalls::OutArgument(result.Get(), L"Sink", &status);
    EXPECT_EQ(S_OK, status);
    return answer;
  }

  std::unique_ptr<FinderHarness> harness_;
};

TEST_F(PeerTest, MiniDlnaIsFoundAndAnswersAsItself) {
  MiniDlnaPeer peer;
  ComPtr<ICpDevice> device = Discover(peer.Udn());
  ASSERT_TRUE(device);
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaServer:1",
            CpCalls::Text([&](BSTR* t) { return device->GetDeviceType(t); }));
  // minidlna announces the address of the route back to the searcher, which in the
  // namespace may be either end of the veth pair; the IP is the URL's host.
  std::wstring url = CpCalls::Text([&](BSTR* t) { return device->GetDescriptionUrl(t); });
  std::wstring path = L":8200/rootDesc.xml";
  ASSERT_GT(url.size(), path.size());
  EXPECT_EQ(path, url.substr(url.size() - path.size()));
  EXPECT_EQ(L"tevds minidlna", CpCalls::Text([&](BSTR* t) { return device->GetFriendlyName(t); }));
  VARIANT_BOOL dlna = 0;
  EXPECT_EQ(S_OK, device->GetFlagA(&dlna));
  EXPECT_EQ(VARIANT_TRUE, dlna);
  ComPtr<ICpNetworkInfo> network;
  ASSERT_EQ(S_OK, device->GetNetworkInfo(network.Out()));
  std::wstring ip = CpCalls::Text([&](BSTR* t) { return network->GetIpAddress(t); });
  EXPECT_EQ(L"http://" + ip + path, url);

  PeerAnswer expected = AskPeer(peer.DescriptionUrl());
  PeerAnswer answer = AskThroughComponent(device.Get());
  ExpectHttpGetList(expected.source, "minidlna_source_entries");
  EXPECT_TRUE(expected.sink.empty());
  EXPECT_EQ(Entries(expected.source), Entries(answer.source));
  EXPECT_EQ(expected.source, answer.source);
  EXPECT_EQ(expected.sink, answer.sink);
}

TEST_F(PeerTest, GMediaRenderIsFoundAndAnswersAsItself) {
  GMediaRenderPeer peer;
  ComPtr<ICpDevice> device = Discover(peer.Udn());
  ASSERT_TRUE(device);
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaRenderer:1",
            CpCalls::Text([&](BSTR* t) { return device->GetDeviceType(t); }));
  EXPECT_EQ(L"gmediarender", CpCalls::Text([&](BSTR* t) { return device->GetProductName(t); }));
  EXPECT_EQ(Wide(peer.DescriptionUrl()),
            CpCalls::Text([&](BSTR* t) { return device->GetDescriptionUrl(t); }));
  ComPtr<ICpNetworkInfo> network;
  ASSERT_EQ(S_OK, device->GetNetworkInfo(network.Out()));
  EXPECT_EQ(Wide(PrivateNetwork::kPeerAddress),
            CpCalls::Text([&](BSTR* t) { return network->GetIpAddress(t); }));

  // gmediarender's Sink depends on the GStreamer plugins installed: only what the
  // peer itself answers counts.
  PeerAnswer expected = AskPeer(peer.DescriptionUrl());
  PeerAnswer answer = AskThroughComponent(device.Get());
  ExpectHttpGetList(expected.sink, "gmediarender_sink_entries", L":*");
  EXPECT_TRUE(expected.source.empty());
  EXPECT_EQ(Entries(expected.sink), Entries(answer.sink));
  EXPECT_EQ(expected.sink, answer.sink);
  EXPECT_EQ(expected.source, answer.source);
}

// Two of each peer on distinct ports and a simulated device, all found by one search;
// the peers that are terminated say byebye and are reported gone at once, those
// killed say nothing and are reported gone once they missed two searches and refused
// their check, and the simulated device stays.
TEST_F(PeerTest, PeersSideBySideAreFoundAndLeaveWhetherTheySayByebyeOrNot) {
  // The component's own searches every 3 s; checks end after 2 s.
  constexpr DWORD kSearchInterval = 3;
  const auto killedBound = seconds(2 * kSearchInterval + 6 + 2 + 8);
  harness_->Registry().SetDword(L"SearchInterval", kSearchInterval);
  ASSERT_EQ(S_OK, harness_->Finder()->SetTimeout(2000));
  MiniDlnaPeer::Options killedServerOptions;
  killedServerOptions.port = 8201;
  GMediaRenderPeer::Options killedRendererOptions;
  killedRendererOptions.port = 49500;
  MiniDlnaPeer server;
  MiniDlnaPeer killedServer(killedServerOptions);
  GMediaRenderPeer renderer;
  GMediaRenderPeer killedRenderer(killedRendererOptions);
  SimulatedDevice simulated;
  simulated.udn = "uuid:5e000000-0000-4000-8000-000000000a01";
  DeviceSimulator::Options simulatorOptions;
  simulatorOptions.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator simulator({simulated}, simulatorOptions);

  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness_->Finder()->BeginSearch(target.Get()));
  for (const std::string& udn :
       {server.Udn(), killedServer.Udn(), renderer.Udn(), killedRenderer.Udn(), simulated.udn}) {
    ASSERT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, Wide(udn), kDiscoveryTimeout))
        << udn;
  }
  for (const std::string& udn : {server.Udn(), renderer.Udn()}) {
    EXPECT_EQ(1, harness_->Events().Count(DISPID_CpDeviceAppeared, Wide(udn))) << udn;
  }
  const auto killed = std::chrono::steady_clock::now();
  killedServer.Kill();
  killedRenderer.Kill();
  server.Terminate();
  renderer.Terminate();
  for (const std::string& udn : {server.Udn(), renderer.Udn()}) {
    EXPECT_TRUE(harness_->Events().WaitUntilGone(Wide(udn), kDiscoveryTimeout)) << udn;
  }
  for (const std::string& udn : {killedServer.Udn(), killedRenderer.Udn()}) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        killedBound - (std::chrono::steady_clock::now() - killed));
    EXPECT_TRUE(harness_->Events().WaitUntilGone(Wide(udn), left)) << udn;
  }
  EXPECT_EQ(0, harness_->Events().Count(DISPID_CpDeviceDisappeared, Wide(simulated.udn)));
}

// The connection check of the library: a finder of its own loads the device from
// its description URL, without any search.
TEST_F(PeerTest, FetchDeviceLoadsARealPeer) {
  MiniDlnaPeer peer;
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), peer.DescriptionUrl(), &device));
  EXPECT_EQ(Wide(peer.Udn()), CpCalls::Text([&](BSTR* t) { return device->GetUdn(t); }));
  PeerAnswer expected = AskPeer(peer.DescriptionUrl());
  PeerAnswer answer = AskThroughComponent(device.Get());
  EXPECT_EQ(expected.source, answer.source);
}

}  // namespace
