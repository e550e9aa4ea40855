// Debian's minidlna and gmediarender inside the namespace, and the facts about them
// that the library's tests rely on. Counts that depend on the installed versions
// (minidlna's Source list, gmediarender's Sink list, which follows the GStreamer
// plugins present) are recorded as test properties, not fixed.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/Peers.h"

namespace {

using std::chrono::seconds;

// Root devices of any type answer this search target, so a single search reaches servers and
// renderers alike.
const char kRootDevice[] = "upnp:rootdevice";

// The type travels with the URL because GetProtocolInfo needs both, and a control point has to
// name the version that the description states. Both are empty when the description has no such
// service.
struct ConnectionManager {
  std::string type;
  std::string controlUrl;
};

ConnectionManager FindConnectionManager(const std::string& descriptionUrl) {
  std::string description = HttpProbe::Get(descriptionUrl).body;
  // A URLBase, where the description has one, takes the place of the description's own URL as the
  // base for relative control URLs.
  std::string base = XmlText::Text(description, "URLBase");
  for (const std::string& service : XmlText::Elements(description, "service")) {
    std::string type = XmlText::Text(service, "serviceType");
    // With a start of 0, rfind can match only at the beginning, which makes this a prefix test.
    // The version after the last colon is left open, and the callers check it.
    if (type.rfind("urn:schemas-upnp-org:service:ConnectionManager:", 0) == 0) {
      return {type, HttpProbe::Resolve(base.empty() ? descriptionUrl : base,
                                       XmlText::Text(service, "controlURL"))};
    }
  }
  return {};
}

// Splits at each comma and keeps empty entries: "a,b" gives a and b, "a," gives a and an empty
// entry. An empty list gives no entries at all rather than one empty one, which lets callers test
// for "no list" with empty().
std::vector<std::string> Entries(const std::string& list) {
  std::vector<std::string> entries;
  size_t at = 0;
  while (!list.empty()) {
    size_t comma = list.find(',', at);
    // For the last entry comma is npos, and npos - at is still far larger than what remains, so
    // substr takes the rest. In "a,b" that happens with at = 2.
    entries.push_back(list.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return entries;
}

// Searches from the control point's end of the veth pair until `udn` answers.
SsdpMessage SearchFromControlPoint(const std::string& udn) {
  SsdpProbe probe(PrivateNetwork::kControlPointAddress);
  probe.Search(kRootDevice, 1);
  std::string usn = udn + "::upnp:rootdevice";
  EXPECT_TRUE(probe.WaitForResponses(SsdpProbe::Has("USN", usn), seconds(5))) << usn;
  // The wait only says that a match is among the answers. Other root devices in the namespace may
  // have answered the same search, so the right one has to be picked out by its USN.
  for (const SsdpMessage& answer : probe.Responses()) {
    if (answer.Header("USN") == usn) return answer;
  }
  return {};
}

TEST(RealPeersTest, MiniDlnaServesItsDescriptionAndAnswersSearches) {
  MiniDlnaPeer::Options options;
  options.friendlyName = "Shelf";
  MiniDlnaPeer server(options);
  std::string device = XmlText::Elements(HttpProbe::Get(server.DescriptionUrl()).body, "device")[0];
  EXPECT_EQ(XmlText::Text(device, "deviceType"), "urn:schemas-upnp-org:device:MediaServer:1");
  EXPECT_EQ(XmlText::Text(device, "UDN"), server.Udn());
  EXPECT_EQ(XmlText::Text(device, "friendlyName"), "Shelf");
  EXPECT_EQ(XmlText::Text(device, "dlna:X_DLNADOC"), "DMS-1.50");
  ::testing::Test::RecordProperty("minidlna_modelName", XmlText::Text(device, "modelName"));

  SsdpMessage answer = SearchFromControlPoint(server.Udn());
  // minidlna answers with the address of the searcher's subnet, which here is any
  // address of the namespace: its HTTP server listens on all of them.
  ::testing::Test::RecordProperty("minidlna_location", answer.Header("LOCATION"));
  EXPECT_EQ(HttpProbe::Get(answer.Header("LOCATION")).status, 200);
}

TEST(RealPeersTest, MiniDlnaOffersASourceListAndNoSink) {
  MiniDlnaPeer server;
  ConnectionManager cm = FindConnectionManager(server.DescriptionUrl());
  EXPECT_EQ(cm.type, "urn:schemas-upnp-org:service:ConnectionManager:1");
  HttpResponse response = HttpProbe::GetProtocolInfo(cm.controlUrl, cm.type);
  // Stops here on an error status, as the checks below would otherwise judge an error page as if
  // it were the lists.
  ASSERT_EQ(response.status, 200);
  std::vector<std::string> source = Entries(XmlText::Text(response.body, "Source"));
  // Text also gives an empty string for an absent element, so this holds whether Sink is empty or
  // left out.
  EXPECT_TRUE(XmlText::Text(response.body, "Sink").empty());
  ::testing::Test::RecordProperty("minidlna_source_entries", static_cast<int>(source.size()));
  // An empty list would let the loop below pass without having checked anything.
  ASSERT_FALSE(source.empty());
  for (const std::string& entry : source) EXPECT_EQ(entry.rfind("http-get:*:", 0), 0u) << entry;
}

TEST(RealPeersTest, GMediaRenderOffersASinkListAndNoSource) {
  GMediaRenderPeer renderer;
  std::string device =
      XmlText::Elements(HttpProbe::Get(renderer.DescriptionUrl()).body, "device")[0];
  EXPECT_EQ(XmlText::Text(device, "deviceType"), "urn:schemas-upnp-org:device:MediaRenderer:1");
  EXPECT_EQ(XmlText::Text(device, "UDN"), renderer.Udn());
  EXPECT_EQ(XmlText::Text(device, "friendlyName"), "tevds gmediarender");

  ConnectionManager cm = FindConnectionManager(renderer.DescriptionUrl());
  EXPECT_EQ(cm.type, "urn:schemas-upnp-org:service:ConnectionManager:1");
  HttpResponse response = HttpProbe::GetProtocolInfo(cm.controlUrl, cm.type);
  ASSERT_EQ(response.status, 200);
  EXPECT_TRUE(XmlText::Text(response.body, "Source").empty());
  std::vector<std::string> sink = Entries(XmlText::Text(response.body, "Sink"));
  ::testing::Test::RecordProperty("gmediarender_sink_entries", static_cast<int>(sink.size()));
  ASSERT_FALSE(sink.empty());
  // The set drops repeated entries, so equal sizes mean that none occurs twice: three entries with
  // one repeated would give 2 against 3.
  std::set<std::string> distinct(sink.begin(), sink.end());
  EXPECT_EQ(distinct.size(), sink.size());
  for (const std::string& entry : sink) {
    EXPECT_EQ(entry.rfind("http-get:*:", 0), 0u) << entry;
    // The last of the four fields of a protocolInfo entry is the wildcard, so the renderer states
    // no DLNA parameters for its formats.
    EXPECT_EQ(entry.substr(entry.size() - 2), ":*") << entry;
  }
  // Stricter than for minidlna, whose LOCATION is only fetched: here the search has to lead to the
  // very URL that the peer holder reports.
  EXPECT_EQ(SearchFromControlPoint(renderer.Udn()).Header("LOCATION"), renderer.DescriptionUrl());
}

TEST(RealPeersTest, SeveralInstancesOfEachRunSideBySide) {
  MiniDlnaPeer::Options serverA;
  // All four peers live in one namespace, so the two instances of a program must be told apart by
  // port.
  serverA.port = 8200;
  MiniDlnaPeer::Options serverB;
  serverB.port = 8201;
  GMediaRenderPeer::Options rendererA;
  rendererA.port = 49494;
  GMediaRenderPeer::Options rendererB;
  rendererB.port = 49500;
  MiniDlnaPeer a(serverA);
  MiniDlnaPeer b(serverB);
  GMediaRenderPeer c(rendererA);
  GMediaRenderPeer d(rendererB);

  SsdpProbe probe(PrivateNetwork::kControlPointAddress);
  probe.Search(kRootDevice, 1);
  // Gets the answers collected so far and accepts them only when all four UDNs are among them. The
  // order of arrival doesn't matter, nor do repeated answers.
  auto allAnswered = [&](const std::vector<SsdpMessage>& answers) {
    for (const std::string& udn : {a.Udn(), b.Udn(), c.Udn(), d.Udn()}) {
      if (!SsdpProbe::Has("USN", udn + "::upnp:rootdevice")(answers)) return false;
    }
    return true;
  };
  EXPECT_TRUE(probe.WaitForResponses(allAnswered, seconds(5)));
  for (const std::string& url :
       {a.DescriptionUrl(), b.DescriptionUrl(), c.DescriptionUrl(), d.DescriptionUrl()})
    EXPECT_EQ(HttpProbe::Get(url).status, 200) << url;
}

TEST(RealPeersTest, PeersSayByebyeOnTerminateAndNothingWhenKilled) {
  MiniDlnaPeer::Options killedOptions;
  // Explicit ports keep the pair to be killed apart from the pair below, which runs with default
  // options.
  killedOptions.port = 8201;
  MiniDlnaPeer killedServer(killedOptions);
  GMediaRenderPeer::Options killedRendererOptions;
  killedRendererOptions.port = 49500;
  GMediaRenderPeer killedRenderer(killedRendererOptions);
  MiniDlnaPeer server;
  GMediaRenderPeer renderer;
  // Opened before any peer is stopped: byebyes are multicast unasked, so a probe that came later
  // would have missed them and could not ask for them again.
  SsdpProbe probe(PrivateNetwork::kControlPointAddress);

  killedServer.Kill();
  killedRenderer.Kill();
  server.Terminate();
  renderer.Terminate();
  for (const std::string& udn : {server.Udn(), renderer.Udn()}) {
    EXPECT_TRUE(probe.WaitForNotify(SsdpProbe::Has("USN", udn + "::upnp:rootdevice", "ssdp:byebye"),
                                    seconds(10)))
        << udn;
  }
  // Byebyes of the killed ones would have come before those of the others.
  for (const std::string& udn : {killedServer.Udn(), killedRenderer.Udn()}) {
    // The matcher is applied directly to what the probe has collected, without a wait. It may run
    // only after the loop above, whose waits give a stray byebye the time to arrive.
    EXPECT_FALSE(SsdpProbe::Has("USN", udn + "::upnp:rootdevice", "ssdp:byebye")(probe.Notifies()))
        << udn;
  }
}

TEST(RealPeersTest, SimulatorAndRealPeersAnswerOneSearchFromTheControlPoint) {
  SimulatedDevice simulated;
  simulated.udn = "uuid:5e000000-0000-4000-8000-000000000a01";
  DeviceSimulator::Options options;
  // Puts the simulator at the peers' end of the veth pair, so that the search from the other end
  // reaches it as it reaches the real programs.
  options.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator sim({simulated}, options);
  MiniDlnaPeer server;
  GMediaRenderPeer renderer;

  SsdpProbe probe(PrivateNetwork::kControlPointAddress);
  probe.Search(kRootDevice, 1);
  auto allAnswered = [&](const std::vector<SsdpMessage>& answers) {
    // The simulated UDN is the one chosen above, while the real peers are asked for theirs.
    for (const std::string& udn : {simulated.udn, server.Udn(), renderer.Udn()}) {
      if (!SsdpProbe::Has("USN", udn + "::upnp:rootdevice")(answers)) return false;
    }
    return true;
  };
  EXPECT_TRUE(probe.WaitForResponses(allAnswered, seconds(5)));
}

}  // namespace
