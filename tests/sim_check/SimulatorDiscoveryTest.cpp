// The simulator as a control point sees it: search answers, description documents,
// the request log and the byebyes, checked over plain sockets.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;

const char kClientInfo[] = "av=5.0;hn=\"abc\";cn=\"Velmor Corporation\";mn=\"x\";mv=\"1.0.00\";";

// Leaves cm and services unset, from which the simulator makes a single ConnectionManager:1, as
// the description test expects.
SimulatedDevice Server(const std::string& udn, const std::string& name) {
  SimulatedDevice device;
  device.type = "MediaServer:1";
  device.udn = udn;
  device.friendlyName = name;
  device.modelName = "Model " + name;
  device.dlnaDoc = "DMS-1.50";
  device.source = "http-get:*:audio/mpeg:*";
  return device;
}

// A renderer holding a gateway, which holds a server: devices at depths 1 and 2.
SimulatedDevice NestedRenderer() {
  SimulatedDevice inner = Server("uuid:5e000000-0000-4000-8000-000000000012", "Inner");
  inner.cm = "2";
  SimulatedDevice middle;
  middle.type = "InternetGatewayDevice:1";
  middle.udn = "uuid:5e000000-0000-4000-8000-000000000011";
  middle.cm = "none";
  middle.embedded = {inner};
  SimulatedDevice root;
  root.type = "MediaRenderer:2";
  root.udn = "uuid:5e000000-0000-4000-8000-000000000010";
  root.friendlyName = "Renderer";
  root.services = {"AVTransport:1", "RenderingControl:1"};
  root.embedded = {middle};
  return root;
}

// Takes the first device element of the document, so it relies on Elements giving matches in
// document order. A document without a device gives an empty string.
std::string RootDevice(const std::string& description) {
  std::vector<std::string> devices = XmlText::Elements(description, "device");
  return devices.empty() ? "" : devices.front();
}

// Gives the direct children only: for the nested renderer it returns the gateway alone, not the
// server inside it, because Elements does not list a match found within another match. A missing
// list means no children.
std::vector<std::string> Embedded(const std::string& device) {
  std::vector<std::string> lists = XmlText::Elements(device, "deviceList");
  return lists.empty() ? std::vector<std::string>() : XmlText::Elements(lists.front(), "device");
}

// Reads the first serviceList found at any depth. A device that has none of its own but embeds
// others would show a child's services, so callers pass OwnPart where there are embedded devices.
std::vector<std::string> ServiceTypes(const std::string& device) {
  std::vector<std::string> types;
  std::vector<std::string> lists = XmlText::Elements(device, "serviceList");
  if (lists.empty()) return types;
  for (const std::string& service : XmlText::Elements(lists.front(), "service"))
    types.push_back(XmlText::Text(service, "serviceType"));
  return types;
}

// The device's own elements, without those of its embedded devices.
std::string OwnPart(const std::string& device) {
  // The cut drops everything from the first list on, closing tags included, so the result is a
  // fragment for text lookups and no longer a complete element. Elements written after the list
  // would be lost too.
  size_t list = device.find("<deviceList>");
  return list == std::string::npos ? device : device.substr(0, list);
}

// The USN names the device, and both LOCATION and the sender's address have to agree with it,
// which catches a root answering with another's URL or from another's address.
TEST(SimulatorDiscoveryTest, EveryRootAnswersRootDeviceSearchFromItsOwnAddress) {
  DeviceSimulator sim({Server("uuid:5e000000-0000-4000-8000-000000000001", "One"),
                       Server("uuid:5e000000-0000-4000-8000-000000000002", "Two"),
                       NestedRenderer()});
  ASSERT_EQ(sim.RootUdns().size(), 3u);
  std::set<std::string> addresses;
  for (const std::string& udn : sim.RootUdns()) addresses.insert(sim.Address(udn));
  EXPECT_EQ(addresses.size(), 3u) << "each root device has an address of its own";

  SsdpProbe probe(PrivateNetwork::kLoopbackAddress);
  probe.Search("upnp:rootdevice", 1);
  auto allAnswered = [&](const std::vector<SsdpMessage>& answers) {
    for (const std::string& udn : sim.RootUdns()) {
      if (!SsdpProbe::Has("USN", udn + "::upnp:rootdevice")(answers)) return false;
    }
    return true;
  };
  // Fatal on failure, as the loop below would pass without checking anything if no answers had
  // come.
  ASSERT_TRUE(probe.WaitForResponses(allAnswered, seconds(5)));
  for (const SsdpMessage& answer : probe.Responses()) {
    EXPECT_EQ(answer.Header("ST"), "upnp:rootdevice");
    std::string usn = answer.Header("USN");
    // Cutting at the double colon leaves the bare UDN, as in "uuid:1::upnp:rootdevice" giving
    // "uuid:1"; the single colon after uuid does not match.
    std::string udn = usn.substr(0, usn.find("::"));
    EXPECT_EQ(answer.Header("LOCATION"), sim.DescriptionUrl(udn));
    EXPECT_EQ(answer.from.substr(0, answer.from.find(':')), sim.Address(udn));
  }
}

TEST(SimulatorDiscoveryTest, DescriptionHoldsTheConfiguredDeviceTree) {
  SimulatedDevice renderer = NestedRenderer();
  DeviceSimulator sim({Server("uuid:5e000000-0000-4000-8000-000000000001", "One"), renderer});

  std::string server = RootDevice(HttpProbe::Get(sim.DescriptionUrl(sim.RootUdns()[0])).body);
  EXPECT_EQ(XmlText::Text(server, "deviceType"), "urn:schemas-upnp-org:device:MediaServer:1");
  EXPECT_EQ(XmlText::Text(server, "UDN"), "uuid:5e000000-0000-4000-8000-000000000001");
  EXPECT_EQ(XmlText::Text(server, "friendlyName"), "One");
  EXPECT_EQ(XmlText::Text(server, "modelName"), "Model One");
  EXPECT_EQ(XmlText::Text(server, "dlna:X_DLNADOC"), "DMS-1.50");
  EXPECT_EQ(ServiceTypes(server),
            std::vector<std::string>{"urn:schemas-upnp-org:service:ConnectionManager:1"});

  HttpResponse response = HttpProbe::Get(sim.DescriptionUrl(renderer.udn));
  ASSERT_EQ(response.status, 200);
  std::string root = RootDevice(response.body);
  EXPECT_EQ(XmlText::Text(root, "deviceType"), "urn:schemas-upnp-org:device:MediaRenderer:2");
  bool hasDlna = true;
  XmlText::Text(OwnPart(root), "X_DLNADOC", &hasDlna);
  EXPECT_FALSE(hasDlna);
  // The order counts here: the services named in the configuration come first, then the
  // ConnectionManager:1 that the renderer gets without naming it.
  EXPECT_EQ(ServiceTypes(OwnPart(root)),
            (std::vector<std::string>{"urn:schemas-upnp-org:service:AVTransport:1",
                                      "urn:schemas-upnp-org:service:RenderingControl:1",
                                      "urn:schemas-upnp-org:service:ConnectionManager:1"}));
  std::vector<std::string> level1 = Embedded(root);
  ASSERT_EQ(level1.size(), 1u);
  EXPECT_EQ(XmlText::Text(level1[0], "deviceType"),
            "urn:schemas-upnp-org:device:InternetGatewayDevice:1");
  // OwnPart is needed here: the embedded server's ConnectionManager:2 lies inside the gateway's
  // text and could be taken for its own.
  EXPECT_TRUE(ServiceTypes(OwnPart(level1[0])).empty()) << "cm=none gives no ConnectionManager";
  std::vector<std::string> level2 = Embedded(level1[0]);
  ASSERT_EQ(level2.size(), 1u);
  EXPECT_EQ(XmlText::Text(level2[0], "UDN"), "uuid:5e000000-0000-4000-8000-000000000012");
  EXPECT_EQ(ServiceTypes(level2[0]),
            std::vector<std::string>{"urn:schemas-upnp-org:service:ConnectionManager:2"});
}

// The server two levels down is the only device of its type in the tree, so an answer must be for
// it. It has no description document of its own; its LOCATION leads to the root's.
TEST(SimulatorDiscoveryTest, EmbeddedDevicesAnswerSearchesForTheirOwnType) {
  SimulatedDevice renderer = NestedRenderer();
  DeviceSimulator sim({renderer});
  SsdpProbe probe(PrivateNetwork::kLoopbackAddress);
  probe.Search("urn:schemas-upnp-org:device:MediaServer:1", 1);
  ASSERT_TRUE(probe.WaitForResponses(
      SsdpProbe::Has("USN",
                     "uuid:5e000000-0000-4000-8000-000000000012::urn:schemas-upnp-org:"
                     "device:MediaServer:1"),
      seconds(5)));
  EXPECT_EQ(probe.Responses().front().Header("LOCATION"), sim.DescriptionUrl(renderer.udn));
}

TEST(SimulatorDiscoveryTest, LogRecordsSearchesAndRequestsWithTheirIdentityHeaders) {
  SimulatedDevice one = Server("uuid:5e000000-0000-4000-8000-000000000001", "One");
  SimulatedDevice two = Server("uuid:5e000000-0000-4000-8000-000000000002", "Two");
  DeviceSimulator sim({one, two});
  // A tab and a backslash exercise the log's escaping.
  const std::string unit = "pa=\"host\\name\tx\"";

  SsdpProbe probe(PrivateNetwork::kLoopbackAddress);
  probe.Search("upnp:rootdevice", 1,
               {{"X-AV-Client-Info", kClientInfo}, {"X-AV-Physical-Unit-Info", unit}});
  for (const std::string& udn : {one.udn, two.udn}) {
    SimulatorLog::Line line;
    ASSERT_TRUE(SimulatorLog::WaitFor(
        sim.LogPath(),
        [&](const SimulatorLog::Line& l) { return l.kind == "msearch" && l.udn == udn; },
        seconds(5), &line));
    EXPECT_EQ(line.method, "M-SEARCH");
    EXPECT_EQ(line.target, "upnp:rootdevice");
    EXPECT_EQ(line.Header("X-AV-Client-Info"), kClientInfo);
    // Sent in mixed case and asked for in lower case: the lookup must not depend on the case of
    // the name.
    EXPECT_EQ(line.Header("x-av-physical-unit-info"), unit);
    EXPECT_EQ(line.headers.size(), 2u) << "only X-AV-* headers and the User-Agent are recorded";
  }

  std::string url = sim.DescriptionUrl(one.udn);
  HttpProbe::Get(url, {{"X-AV-Physical-Unit-Info", unit}, {"User-Agent", "probe"}});
  HttpProbe::Get(url);
  std::vector<SimulatorLog::Line> gets;
  // Nothing waits here as for the searches, so the test needs a request to be in the log by the
  // time its answer has arrived.
  for (const SimulatorLog::Line& line : SimulatorLog::Read(sim.LogPath())) {
    if (line.kind == "http") gets.push_back(line);
  }
  ASSERT_EQ(gets.size(), 2u) << "the simulator's own service description fetches are not logged";
  EXPECT_EQ(gets[0].udn, one.udn);
  EXPECT_EQ(gets[0].from, PrivateNetwork::kLoopbackAddress);
  EXPECT_EQ(gets[0].method, "GET");
  EXPECT_EQ(gets[0].target, url.substr(url.find('/', 7)));
  EXPECT_EQ(gets[0].Header("X-AV-Physical-Unit-Info"), unit);
  EXPECT_EQ(gets[0].Header("User-Agent"), "probe");
  // Starts as true, so the check passes only if the lookup itself reports the header missing.
  bool found = true;
  gets[1].Header("X-AV-Physical-Unit-Info", &found);
  EXPECT_FALSE(found);
}

TEST(SimulatorDiscoveryTest, TerminateSendsByebyeForEveryResourceAndKillSendsNone) {
  SimulatedDevice killed = Server("uuid:5e000000-0000-4000-8000-000000000001", "Killed");
  SimulatedDevice stopped = NestedRenderer();
  DeviceSimulator first({killed});
  DeviceSimulator second({stopped}, [] {
    DeviceSimulator::Options options;
    options.firstAddress = "127.0.2.1";
    return options;
  }());
  // Must exist before the simulators stop, as a byebye multicast before the probe listens is lost
  // to it.
  SsdpProbe probe(PrivateNetwork::kLoopbackAddress);

  first.Kill();
  EXPECT_EQ(second.Terminate(), 0);
  // A selection with one of each form: root device, bare UDN, device type and service type, then a
  // service of the server two levels down, which shows that embedded devices are taken along.
  const std::vector<std::string> usns = {
      stopped.udn + "::upnp:rootdevice", stopped.udn,
      stopped.udn + "::urn:schemas-upnp-org:device:MediaRenderer:2",
      stopped.udn + "::urn:schemas-upnp-org:service:AVTransport:1",
      "uuid:5e000000-0000-4000-8000-000000000012::urn:schemas-upnp-org:service:"
      "ConnectionManager:2"};
  for (const std::string& usn : usns) {
    EXPECT_TRUE(probe.WaitForNotify(SsdpProbe::Has("USN", usn, "ssdp:byebye"), seconds(5))) << usn;
  }
  // The killed simulator would have sent its byebyes before the other one's.
  EXPECT_FALSE(
      SsdpProbe::Has("USN", killed.udn + "::upnp:rootdevice", "ssdp:byebye")(probe.Notifies()));
  EXPECT_FALSE(first.Running());
  EXPECT_FALSE(second.Running());
}

// SIGUSR1 and SIGUSR2 make the same devices leave and come back, as often as asked,
// without the simulator ending.
TEST(SimulatorDiscoveryTest, DevicesLeaveAndComeBackOnSignal) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000301", "Cycling");
  DeviceSimulator sim({server});
  const std::string usn = server.udn + "::upnp:rootdevice";
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // New in each cycle, because notifies and answers kept from the first cycle would satisfy the
    // second cycle's waits at once.
    SsdpProbe probe(PrivateNetwork::kLoopbackAddress);
    ASSERT_TRUE(sim.Leave());
    EXPECT_TRUE(probe.WaitForNotify(SsdpProbe::Has("USN", usn, "ssdp:byebye"), seconds(5)));
    probe.Search("upnp:rootdevice", 1);
    // An absence can be shown only by letting the time run out, so a passing test spends about two
    // seconds here per cycle, four in all.
    EXPECT_FALSE(probe.WaitForResponses(SsdpProbe::Has("USN", usn), seconds(2)))
        << "a device that left answers no search";
    ASSERT_TRUE(sim.Return());
    EXPECT_TRUE(probe.WaitForNotify(SsdpProbe::Has("USN", usn, "ssdp:alive"), seconds(5)));
    probe.Search("upnp:rootdevice", 1);
    EXPECT_TRUE(probe.WaitForResponses(SsdpProbe::Has("USN", usn), seconds(5)));
  }
  EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimulatorDiscoveryTest, AReturnSignalledWhileTheDevicesLeaveComesOnceTheyLeft) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000302", "Hasty");
  DeviceSimulator sim({server});
  const std::string usn = server.udn + "::upnp:rootdevice";
  SsdpProbe probe(PrivateNetwork::kLoopbackAddress);
  ASSERT_TRUE(sim.LeaveAndReturn());
  // Waiting for the byebye first makes sure the devices did leave; an answer alone could also come
  // from devices that had ignored the signals.
  EXPECT_TRUE(probe.WaitForNotify(SsdpProbe::Has("USN", usn, "ssdp:byebye"), seconds(5)));
  probe.Search("upnp:rootdevice", 1);
  EXPECT_TRUE(probe.WaitForResponses(SsdpProbe::Has("USN", usn), seconds(5)));
  EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimulatorDiscoveryTest, ManyRootsServeFromAddressesOnThePeerInterface) {
  std::vector<SimulatedDevice> roots;
  for (int i = 1; i <= 40; ++i) {
    char udn[64];
    // The number is padded to twelve digits, so i = 1 ends in 000000000101 and i = 40 in
    // 000000000140. The text takes 41 characters and a terminator, which fits the buffer.
    snprintf(udn, sizeof udn, "uuid:5e000000-0000-4000-8000-%012d", 100 + i);
    roots.push_back(Server(udn, "Server " + std::to_string(i)));
  }
  DeviceSimulator::Options options;
  options.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator sim(roots, options);
  // Addresses are handed out in list order, one per root: the first ends in 1 and the fortieth in
  // 40.
  EXPECT_EQ(sim.Address(sim.RootUdns().front()), "10.77.1.1");
  EXPECT_EQ(sim.Address(sim.RootUdns().back()), "10.77.1.40");

  // Searched from the control point's end of the veth pair.
  SsdpProbe probe(PrivateNetwork::kControlPointAddress);
  probe.Search("upnp:rootdevice", 1);
  // Counts distinct USNs, so repeated answers do not matter. The comparison is for equality: the
  // search asks for root devices, giving one USN per root, and a foreign device answering as well
  // would push the count past 40.
  auto allAnswered = [&](const std::vector<SsdpMessage>& answers) {
    std::set<std::string> seen;
    for (const SsdpMessage& answer : answers) seen.insert(answer.Header("USN"));
    return seen.size() == roots.size();
  };
  EXPECT_TRUE(probe.WaitForResponses(allAnswered, seconds(10)));
  EXPECT_EQ(HttpProbe::Get(sim.DescriptionUrl(sim.RootUdns()[17])).status, 200);
}

// Many roots behind one address, sharing one context and announced a few at a
// time: each still answers searches, serves its own description, answers its own
// ConnectionManager (its fault included), is named in the log for its own requests
// and says byebye for itself. The simulator knows its devices are announced either
// by hearing them come back or by watching them arrive at the far end of the veth
// pair (its own multicast loop then off).
TEST(SimulatorDiscoveryTest, RootsSharingOneAddressEachAnswerForThemselves) {
  std::vector<SimulatedDevice> roots;
  for (int i = 1; i <= 30; ++i) {
    char udn[64];
    snprintf(udn, sizeof udn, "uuid:5e000000-0000-4000-8000-%012d", 200 + i);
    roots.push_back(Server(udn, "Shared " + std::to_string(i)));
    // Each server gets its own source, so that an answer given by the wrong device shows: roots[2]
    // has audio/x-3 and roots[29] audio/x-30.
    roots.back().source = "http-get:*:audio/x-" + std::to_string(i) + ":*";
  }
  roots[4].fault = "http:404";
  // Comes last as roots[30], making 31 roots. Its embedded devices add nothing to the count, as
  // they are not root devices.
  roots.push_back(NestedRenderer());
  for (const std::string watch : {"", PrivateNetwork::kControlPointInterface}) {
    SCOPED_TRACE("watching on '" + watch + "'");
    DeviceSimulator::Options options;
    options.iface = PrivateNetwork::kPeerInterface;
    options.sharedContext = true;
    options.announceRate = 100;
    options.watchInterface = watch;
    DeviceSimulator sim(roots, options);
    for (const std::string& udn : sim.RootUdns()) EXPECT_EQ(sim.Address(udn), "10.77.1.1");

    SsdpProbe probe(PrivateNetwork::kControlPointAddress);
    probe.Search("upnp:rootdevice", 1);
    auto allAnswered = [&](const std::vector<SsdpMessage>& answers) {
      std::set<std::string> seen;
      for (const SsdpMessage& answer : answers) seen.insert(answer.Header("USN"));
      return seen.size() == roots.size();
    };
    ASSERT_TRUE(probe.WaitForResponses(allAnswered, seconds(10)));
    for (const SsdpMessage& answer : probe.Responses()) {
      std::string usn = answer.Header("USN");
      // With one address for all, the sender no longer tells the roots apart; LOCATION has to do
      // so.
      EXPECT_EQ(answer.Header("LOCATION"), sim.DescriptionUrl(usn.substr(0, usn.find("::"))));
    }

    const std::string cm1 = "urn:schemas-upnp-org:service:ConnectionManager:1";
    for (size_t i : {size_t{2}, size_t{4}, size_t{29}}) {
      SCOPED_TRACE(roots[i].udn);
      std::string url = sim.DescriptionUrl(roots[i].udn);
      std::string device = RootDevice(HttpProbe::Get(url).body);
      EXPECT_EQ(XmlText::Text(device, "UDN"), roots[i].udn);
      std::string control;
      for (const std::string& service : XmlText::Elements(device, "service")) {
        if (XmlText::Text(service, "serviceType") == cm1)
          control = HttpProbe::Resolve(url, XmlText::Text(service, "controlURL"));
      }
      HttpResponse answer = HttpProbe::GetProtocolInfo(control, cm1);
      if (roots[i].fault == "http:404") {
        EXPECT_EQ(answer.status, 404);
      } else {
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(XmlText::Decode(XmlText::Text(answer.body, "Source")), roots[i].source);
      }
    }
    // A set, as a device may have several requests in the log. Exact equality also shows that no
    // request was put down to a neighbour at the same address.
    std::set<std::string> logged;
    for (const SimulatorLog::Line& line : SimulatorLog::Read(sim.LogPath())) {
      if (line.kind == "http") logged.insert(line.udn);
    }
    EXPECT_EQ(logged, (std::set<std::string>{roots[2].udn, roots[4].udn, roots[29].udn}));

    EXPECT_EQ(sim.Terminate(), 0);
    // The first server and the nested renderer stand for both ends of the list. The probe has been
    // listening since before Terminate, so it can have kept byebyes that arrived meanwhile.
    for (const SimulatedDevice& root : {roots[0], roots[30]}) {
      EXPECT_TRUE(probe.WaitForNotify(
          SsdpProbe::Has("USN", root.udn + "::upnp:rootdevice", "ssdp:byebye"), seconds(5)))
          << root.udn;
    }
  }
}

// A probe hears the M-SEARCHes that reach its interface from other senders, never
// its own (which multicast loop hands back to it).
TEST(SsdpProbeTest, HearsTheSearchesOfOthersButNotItsOwn) {
  // Both probes listen before either searches; a search sent earlier would be lost to the other.
  SsdpProbe controlPoint(PrivateNetwork::kControlPointAddress);
  SsdpProbe peer(PrivateNetwork::kPeerAddress);
  controlPoint.Search("upnp:rootdevice", 1, {{"X-AV-Client-Info", "first"}});
  ASSERT_TRUE(peer.WaitForSearches(SsdpProbe::Has("X-AV-Client-Info", "first"), seconds(5)));
  peer.Search("upnp:rootdevice", 1, {{"X-AV-Client-Info", "second"}});
  ASSERT_TRUE(
      controlPoint.WaitForSearches(SsdpProbe::Has("X-AV-Client-Info", "second"), seconds(5)));
  // The control point's own search went out before the peer's, so it has had time to come back by
  // now. A count of one shows that it was left out.
  ASSERT_EQ(1u, controlPoint.Searches().size());
  EXPECT_EQ("M-SEARCH * HTTP/1.1", controlPoint.Searches()[0].startLine);
  // A result of 0 means the sender text begins with the peer's address, whatever follows it.
  EXPECT_EQ(0u, controlPoint.Searches()[0].from.find(PrivateNetwork::kPeerAddress));
  EXPECT_EQ(0u, controlPoint.Notifies().size());
}

}  // namespace
