// The finder's search against simulated devices (tests/sim/tevds-devsim): events,
// lookup, header sets on SSDP and HTTP, SearchAgain, byebye and the end of a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Lines = std::vector<SimulatorLog::Line>;

// Upper bound for the waits on an appearance or disappearance event. It is generous because it is
// spent in full just when the awaited event fails to come.
constexpr milliseconds kDiscoveryTimeout = seconds(20);

// Widens char by char, which is right for ASCII alone: a UTF-8 sequence would come out as one
// wrong character per byte. The UDNs, addresses and header values passed here are ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Waits until `condition` holds for the simulator's log, at most `timeout`.
bool WaitForLog(const std::string& path, const std::function<bool(const Lines&)>& condition,
                milliseconds timeout) {
  // The steady clock keeps the deadline right when the system time is changed during a test.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tried before the deadline is looked at, so the log is read at least once
    // even with a zero timeout, and once more after the last sleep. The log is read anew in each
    // round, so a condition has to judge the whole log and not just what was added.
    if (condition(SimulatorLog::Read(path))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

// M-SEARCHes per sender (address:port, one per context's client), optionally only
// those whose X-AV-Client-Info is `marker`.
std::map<std::string, int> SearchesBySender(const Lines& lines, const std::string& marker = "") {
  // A sender with no matching line gets no entry, so size() is the number of senders and count()
  // tells whether one searched at all. Three searches from one port and one from another give two
  // entries, 3 and 1. An empty marker switches the filter off, so it cannot select searches whose
  // header is empty.
  std::map<std::string, int> senders;
  for (const SimulatorLog::Line& line : lines) {
    if (line.kind != "msearch") continue;
    if (!marker.empty() && line.Header("X-AV-Client-Info") != marker) continue;
    ++senders[line.from];
  }
  return senders;
}

// A free function, so that tests without the SearchTest fixture can start the same search on a
// finder of their own.
HRESULT BeginRootSearch(ICpFinder* finder) {
  BStr target(L"upnp:rootdevice");
  return finder->BeginSearch(target.Get());
}

// The simulator adds a ConnectionManager after the services listed here unless cm is "none". A
// device from this function therefore has two services: ContentDirectory at index 0 and
// ConnectionManager at index 1, and the tests address them by these numbers.
SimulatedDevice Server(const std::string& udn) {
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = udn;
  server.friendlyName = "Simulated Server";
  server.modelName = "Sim Server 2";
  server.dlnaDoc = "DMS-1.50";
  server.services = {"ContentDirectory:1"};
  server.source = "http-get:*:audio/mpeg:*,http-get:*:video/mp4:*";
  // Set explicitly, as a server renders nothing; the lookup test expects this empty list back as
  // the Sink argument.
  server.sink = "";
  return server;
}

// Two services are listed, so the added ConnectionManager is the third, at index 2. Fields not set
// here, such as the source list, keep the defaults of SimulatedDevice.
SimulatedDevice Renderer(const std::string& udn) {
  SimulatedDevice renderer;
  renderer.type = "MediaRenderer:2";
  renderer.udn = udn;
  renderer.friendlyName = "Simulated Renderer";
  renderer.services = {"AVTransport:1", "RenderingControl:1"};
  renderer.sink = "http-get:*:audio/L16:*,http-get:*:audio/mpeg:*,http-get:*:image/jpeg:*";
  return renderer;
}

// Each test gets a new harness, and with it a new finder and an empty event record. Simulators are
// mostly locals of the test body, so they are gone before the harness, which is a member of the
// fixture.
class SearchTest : public testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<FinderHarness>(); }

  ICpFinder* Finder() { return harness_->Finder(); }
  EventRecorder& Events() { return harness_->Events(); }

  static HRESULT Begin(ICpFinder* finder) { return BeginRootSearch(finder); }
  bool WaitAppeared(const std::string& udn) {
    return Events().WaitFor(DISPID_CpDeviceAppeared, Wide(udn), kDiscoveryTimeout);
  }
  // A failed lookup is recorded but does not stop the test, because a fatal assertion cannot be
  // used in a function that returns a value. The caller gets an empty pointer then and has to
  // check it before use.
  ComPtr<ICpDevice> Lookup(ICpFinder* finder, const std::string& udn) {
    BStr text(Wide(udn));
    ComPtr<ICpDevice> device;
    EXPECT_EQ(S_OK, finder->LookupDevice(text.Get(), device.Out())) << udn;
    return device;
  }
  // A fatal assertion in here leaves this helper and not the test: the failure is recorded and the
  // caller goes on.
  void SetHeader(bool ssdp, const wchar_t* name, const std::string& value) {
    ComPtr<ICpHeaderSet> headers;
    // Set B supplies the headers of the M-SEARCHes and set A those of the HTTP requests.
    ASSERT_EQ(S_OK, ssdp ? Finder()->GetHeaderSetB(headers.Out())
                         : Finder()->GetHeaderSetA(headers.Out()));
    BStr header(name);
    BStr text(Wide(value));
    ASSERT_EQ(S_OK, headers->SetHeader(header.Get(), text.Get()));
  }

  std::unique_ptr<FinderHarness> harness_;
};

TEST_F(SearchTest, EveryRootDeviceAppearsOnceWithItsUdn) {
  SimulatedDevice gateway;
  gateway.type = "InternetGatewayDevice:1";
  gateway.udn = "uuid:5e000000-0000-4000-8000-000000000003";
  gateway.cm = "none";
  // The embedded server has a UDN of its own and is described along with the gateway, which makes
  // it a candidate for a wrong event. The count of 0 further down is about this device.
  gateway.embedded = {Server("uuid:5e000000-0000-4000-8000-000000000004")};
  DeviceSimulator simulator({Server("uuid:5e000000-0000-4000-8000-000000000001"),
                             Renderer("uuid:5e000000-0000-4000-8000-000000000002"), gateway});
  ASSERT_EQ(S_OK, Begin(Finder()));
  // All three roots must have appeared before the search is repeated; otherwise a first answer
  // could not be told from a repeated one.
  for (const std::string& udn : simulator.RootUdns()) ASSERT_TRUE(WaitAppeared(udn)) << udn;
  // A second search round answers from every device again; still one event each.
  ASSERT_EQ(S_OK, Finder()->SearchAgain());
  ASSERT_TRUE(WaitForLog(
      simulator.LogPath(),
      [](const Lines& lines) {
        return std::any_of(lines.begin(), lines.end(),
                           [](const SimulatorLog::Line& line) { return line.kind == "msearch"; });
      },
      seconds(10)));

  for (const std::string& udn : simulator.RootUdns()) {
    EXPECT_EQ(1, Events().Count(DISPID_CpDeviceAppeared, Wide(udn))) << udn;
  }
  EXPECT_EQ(0,
            Events().Count(DISPID_CpDeviceAppeared, L"uuid:5e000000-0000-4000-8000-000000000004"));
  // The simulator is still running, so a disappearance in the list is an error too. An appearance
  // carries two arguments, the UDN as a string and an integer, which is 0 here.
  for (const EventRecorder::Event& event : Events().Events()) {
    ASSERT_EQ(DISPID_CpDeviceAppeared, event.id);
    EXPECT_EQ(std::vector<VARTYPE>({VT_BSTR, VT_I4}), event.types);
    EXPECT_EQ(0, event.second);
  }
}

TEST_F(SearchTest, LookupGivesTheDeviceTreeOfTheEvent) {
  SimulatedDevice gateway;
  gateway.type = "InternetGatewayDevice:1";
  gateway.udn = "uuid:5e000000-0000-4000-8000-000000000013";
  // With no services listed and no ConnectionManager added, the gateway has no service at all,
  // which the service count of 0 below relies on.
  gateway.cm = "none";
  SimulatedDevice inner = Server("uuid:5e000000-0000-4000-8000-000000000014");
  inner.embedded = {Renderer("uuid:5e000000-0000-4000-8000-000000000015")};
  // The device is copied into the list, so its own child has to be in place before this line. The
  // result is three levels, gateway 13, server 14 and renderer 15, which shows that the tree is
  // built deeper than the first embedded level.
  gateway.embedded = {inner};
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000011");
  DeviceSimulator simulator({server, gateway});
  ASSERT_EQ(S_OK, Begin(Finder()));
  ASSERT_TRUE(WaitAppeared(server.udn));
  ASSERT_TRUE(WaitAppeared(gateway.udn));

  ComPtr<ICpDevice> found = Lookup(Finder(), server.udn);
  ASSERT_TRUE(found);
  EXPECT_EQ(Wide(server.udn), CpCalls::Text([&](BSTR* t) { return found->GetUdn(t); }));
  EXPECT_EQ(L"Simulated Server", CpCalls::Text([&](BSTR* t) { return found->GetFriendlyName(t); }));
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaServer:1",
            CpCalls::Text([&](BSTR* t) { return found->GetDeviceType(t); }));
  EXPECT_EQ(L"Sim Server 2", CpCalls::Text([&](BSTR* t) { return found->GetProductName(t); }));
  EXPECT_EQ(Wide(simulator.DescriptionUrl(server.udn)),
            CpCalls::Text([&](BSTR* t) { return found->GetDescriptionUrl(t); }));
  // Starts as false, so a call that succeeds without writing the flag is caught. VARIANT_TRUE is
  // -1, and the comparison is with exactly that value, so a plain 1 would fail.
  VARIANT_BOOL dlna = 0;
  EXPECT_EQ(S_OK, found->GetFlagA(&dlna));
  EXPECT_EQ(VARIANT_TRUE, dlna);
  ComPtr<ICpNetworkInfo> network;
  ASSERT_EQ(S_OK, found->GetNetworkInfo(network.Out()));
  EXPECT_EQ(Wide(simulator.Address(server.udn)),
            CpCalls::Text([&](BSTR* t) { return network->GetIpAddress(t); }));

  // Services in description order, the ConnectionManager last; it answers with the
  // simulator's lists.
  ASSERT_EQ(2, CpCalls::ServiceCount(found.Get()));
  ComPtr<ICpService> manager = CpCalls::ServiceAt(found.Get(), 1);
  EXPECT_EQ(L"urn:schemas-upnp-org:service:ConnectionManager:1",
            CpCalls::Text([&](BSTR* t) { return manager->GetServiceType(t); }));
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(manager.Get(), &result));
  HRESULT status;
  EXPECT_EQ(Wide(server.source), CpCalls::OutArgument(result.Get(), L"Source", &status));
  EXPECT_EQ(L"", CpCalls::OutArgument(result.Get(), L"Sink", &status));
  // The expected Sink is an empty string, which says little by itself; the status of that second
  // read shows that the argument was really there.
  EXPECT_EQ(S_OK, status);

  ComPtr<ICpDevice> root = Lookup(Finder(), gateway.udn);
  ASSERT_TRUE(root);
  EXPECT_EQ(0, CpCalls::ServiceCount(root.Get()));
  ASSERT_EQ(1, CpCalls::EmbeddedCount(root.Get()));
  ComPtr<ICpDevice> child = CpCalls::EmbeddedAt(root.Get(), 0);
  EXPECT_EQ(Wide(inner.udn), CpCalls::Text([&](BSTR* t) { return child->GetUdn(t); }));
  ASSERT_EQ(1, CpCalls::EmbeddedCount(child.Get()));
  ComPtr<ICpDevice> grandchild = CpCalls::EmbeddedAt(child.Get(), 0);
  EXPECT_EQ(L"urn:schemas-upnp-org:device:MediaRenderer:2",
            CpCalls::Text([&](BSTR* t) { return grandchild->GetDeviceType(t); }));
  // Addressed from the end, since the ConnectionManager comes last: the renderer has three
  // services, so this is index 2.
  ComPtr<ICpService> renderManager =
      CpCalls::ServiceAt(grandchild.Get(), CpCalls::ServiceCount(grandchild.Get()) - 1);
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(renderManager.Get(), &result));
  // A renderer is built just to read its sink list; the UDN has no influence on that list, so an
  // empty one will do.
  EXPECT_EQ(Wide(Renderer("").sink), CpCalls::OutArgument(result.Get(), L"Sink", &status));

  // An embedded device is not a device of the search.
  BStr embedded(Wide(inner.udn));
  ComPtr<ICpDevice> none;
  EXPECT_EQ(CP_E_DEVICE_NOT_FOUND, Finder()->LookupDevice(embedded.Get(), none.Out()));
}

// One device per kind of failure. The HRESULT gives the class of the failure and the error source
// the exact code as text: 404 and 503 share CP_E_HTTP_STATUS and differ in the source alone. An
// unreadable answer has no code, so its source is empty.
TEST_F(SearchTest, FaultsOfSimulatedDevicesKeepTheirCodes) {
  struct Case {
    const char* fault;
    HRESULT expected;
    const wchar_t* source;
  } cases[] = {{"soap:701", CP_E_UPNP_FAULT, L"701"},
               {"http:404", CP_E_HTTP_STATUS, L"404"},
               {"http:503", CP_E_HTTP_STATUS, L"503"},
               {"garbage", CP_E_BAD_RESPONSE, L""}};
  std::vector<SimulatedDevice> devices;
  int n = 0;
  for (const Case& c : cases) {
    SimulatedDevice device =
        Server("uuid:5e000000-0000-4000-8000-00000000002" + std::to_string(n++));
    // Leaves the ConnectionManager as the sole service, so it is found at index 0 below and not at
    // 1 as for an unchanged server.
    device.services.clear();
    device.fault = c.fault;
    devices.push_back(device);
  }
  DeviceSimulator simulator(devices);
  ASSERT_EQ(S_OK, Begin(Finder()));
  for (size_t i = 0; i < devices.size(); ++i) {
    ASSERT_TRUE(WaitAppeared(devices[i].udn));
    ComPtr<ICpDevice> device = Lookup(Finder(), devices[i].udn);
    ASSERT_TRUE(device);
    ComPtr<ICpActionResult> result;
    EXPECT_EQ(cases[i].expected,
              CpCalls::GetProtocolInfo(CpCalls::ServiceAt(device.Get(), 0).Get(), &result))
        << cases[i].fault;
    EXPECT_EQ(cases[i].source, CpCalls::ErrorSource()) << cases[i].fault;
  }
}

// Both sets get the same header name with different values, so a mix-up shows as a wrong value.
// The physical unit header goes into the SSDP set alone and must be absent from HTTP. The headers
// are set before the search begins, so that the first M-SEARCH already carries them.
TEST_F(SearchTest, HeaderSetsGoToTheirOwnProtocol) {
  SetHeader(false, L"X-AV-Client-Info", "av=5.0;hn=\"http\";");
  SetHeader(true, L"X-AV-Client-Info", "av=5.0;hn=\"ssdp\";");
  SetHeader(true, L"X-AV-Physical-Unit-Info", "pa=\"unit\"");
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000031");
  DeviceSimulator simulator({server});
  ASSERT_EQ(S_OK, Begin(Finder()));
  ASSERT_TRUE(WaitAppeared(server.udn));
  ComPtr<ICpDevice> device = Lookup(Finder(), server.udn);
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(CpCalls::ServiceAt(device.Get(), 1).Get(), &result));

  Lines lines = SimulatorLog::Read(simulator.LogPath());
  int searches = 0, gets = 0, posts = 0;
  for (const SimulatorLog::Line& line : lines) {
    if (line.kind == "msearch") {
      ++searches;
      EXPECT_EQ("av=5.0;hn=\"ssdp\";", line.Header("X-AV-Client-Info"));
      EXPECT_EQ("pa=\"unit\"", line.Header("X-AV-Physical-Unit-Info"));
    } else {
      gets += line.method == "GET";
      posts += line.method == "POST";
      EXPECT_EQ("av=5.0;hn=\"http\";", line.Header("X-AV-Client-Info")) << line.target;
      // Starts as true, so the check below passes only if the lookup itself reports the header as
      // missing.
      bool found = true;
      line.Header("X-AV-Physical-Unit-Info", &found);
      EXPECT_FALSE(found) << line.target;
    }
  }
  // The checks in the loop would pass on an empty log as well; these counts prove that requests of
  // each kind were looked at.
  EXPECT_GT(searches, 0);
  EXPECT_GT(gets, 0);  // the description
  // The GetProtocolInfo call above is the one action invoked, so a second POST would be a request
  // nobody asked for.
  EXPECT_EQ(1, posts);
}

// The header value tells the two phases apart: searches marked "again" were sent after the header
// was changed. This also shows that a change of the set reaches a search that is already running.
TEST_F(SearchTest, SearchAgainSendsAnMSearchInTheFirstSeconds) {
  SetHeader(true, L"X-AV-Client-Info", "first");
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000041");
  DeviceSimulator simulator({server});
  // Taken before the search begins, so the span measured later is never shorter than the real age
  // of the search.
  auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(S_OK, Begin(Finder()));
  // A resource browser sends three M-SEARCHes; once a sender has sent its three, any
  // further one from it comes from SearchAgain.
  std::string sender;
  ASSERT_TRUE(WaitForLog(
      simulator.LogPath(),
      [&](const Lines& lines) {
        // The condition also hands its finding out through sender. If several senders have reached
        // three, the last one in map order is kept; one is enough for the rest of the test.
        for (const auto& entry : SearchesBySender(lines, "first")) {
          if (entry.second >= 3) sender = entry.first;
        }
        return !sender.empty();
      },
      seconds(10)));
  SetHeader(true, L"X-AV-Client-Info", "again");
  ASSERT_EQ(S_OK, Finder()->SearchAgain());
  // The premise: this is within the seconds in which GSSDP refuses a rescan.
  ASSERT_LT(std::chrono::steady_clock::now() - begun, seconds(5));
  // count() on a map is 0 or 1, so this asks whether the sender has searched with the new marker
  // at all, not how often. Using the same sender rules out a search from a newly made client.
  EXPECT_TRUE(WaitForLog(
      simulator.LogPath(),
      [&](const Lines& lines) { return SearchesBySender(lines, "again").count(sender) == 1; },
      seconds(5)));
}

TEST_F(SearchTest, RepeatedSearchAgainStaysWithinTheDlnaLimit) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000051");
  DeviceSimulator simulator({server});
  ASSERT_EQ(S_OK, Begin(Finder()));
  std::string sender;
  ASSERT_TRUE(WaitForLog(
      simulator.LogPath(),
      [&](const Lines& lines) {
        std::map<std::string, int> senders = SearchesBySender(lines);
        // Several clients may be searching, but the limit is checked for one of them, the first in
        // map order, and the same one is used to the end.
        if (!senders.empty()) sender = senders.begin()->first;
        return !sender.empty();
      },
      seconds(10)));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(S_OK, Finder()->SearchAgain());
  // The first call sent at once; wait for it, then stop every browser.
  ASSERT_TRUE(WaitForLog(
      simulator.LogPath(), [&](const Lines& lines) { return SearchesBySender(lines)[sender] >= 2; },
      seconds(10)));
  ASSERT_EQ(S_OK, Finder()->EndSearch());
  // The whole exchange took a few hundred milliseconds at most; DLNA allows ten
  // M-SEARCHes per 200 ms.
  EXPECT_LE(SearchesBySender(SimulatorLog::Read(simulator.LogPath()))[sender], 10);
}

// Both devices must be known before the simulator ends, as a byebye for an unknown device would
// withdraw nothing. The lookup follows the event, so it checks that a device reported as gone can
// no longer be found.
TEST_F(SearchTest, ByebyeWithdrawsTheDevice) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000061");
  SimulatedDevice renderer = Renderer("uuid:5e000000-0000-4000-8000-000000000062");
  DeviceSimulator simulator({server, renderer});
  ASSERT_EQ(S_OK, Begin(Finder()));
  ASSERT_TRUE(WaitAppeared(server.udn));
  ASSERT_TRUE(WaitAppeared(renderer.udn));
  simulator.Terminate();
  for (const std::string& udn : {server.udn, renderer.udn}) {
    EXPECT_TRUE(Events().WaitUntilGone(Wide(udn), kDiscoveryTimeout)) << udn;
    BStr text(Wide(udn));
    ComPtr<ICpDevice> gone;
    EXPECT_EQ(CP_E_DEVICE_NOT_FOUND, Finder()->LookupDevice(text.Get(), gone.Out()));
  }
  for (const EventRecorder::Event& event : Events().Events()) {
    if (event.id == DISPID_CpDeviceDisappeared) {
      // Unlike an appearance, this event carries the UDN alone, without the integer.
      EXPECT_EQ(std::vector<VARTYPE>({VT_BSTR}), event.types);
    }
  }
}

// Searching on both ends of the veth pair, a simulated device (GSSDP keeps multicast
// loop on) is seen on two interfaces of its network; it is still one device, and it
// leaves once, when the last interface lost it.
TEST(SeveralInterfacesTest, ADeviceSeenOnSeveralInterfacesIsOneDevice) {
  // The setting takes several interface names separated by commas; here both ends of the pair are
  // searched.
  FinderHarness harness(L"tv0,tv1");
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000071");
  DeviceSimulator::Options onPeerSide;
  onPeerSide.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator simulator({server}, onPeerSide);
  ASSERT_EQ(S_OK, BeginRootSearch(harness.Finder()));
  ASSERT_TRUE(
      harness.Events().WaitFor(DISPID_CpDeviceAppeared, Wide(server.udn), kDiscoveryTimeout));
  ASSERT_EQ(S_OK, harness.Finder()->SearchAgain());
  // Checks the premise of the test. Each interface searches from its own address and port, so two
  // senders mean that the device was reached twice; with one sender, the single event counted
  // below would prove nothing.
  ASSERT_TRUE(WaitForLog(
      simulator.LogPath(), [](const Lines& lines) { return SearchesBySender(lines).size() >= 2; },
      seconds(10)))
      << "the search did not reach the device from two interfaces";
  EXPECT_EQ(1, harness.Events().Count(DISPID_CpDeviceAppeared, Wide(server.udn)));
  simulator.Terminate();
  EXPECT_TRUE(harness.Events().WaitUntilGone(Wide(server.udn), kDiscoveryTimeout));
}

// A second finder that keeps searching shows when the byebyes have been handled.
class EndOfSearchTest : public SearchTest {
 protected:
  // The base set-up comes first because it makes the harness that creates the witness. The
  // witness's sink is connected before either search begins, so it cannot miss the appearance.
  // Both finders must have seen the device before a test body runs: the one under test needs
  // something to lose, and the witness reports a disappearance only for a device it knows.
  void SetUp() override {
    SearchTest::SetUp();
    witness_ = harness_->CreateFinder();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, witness_.As(IID_IConnectionPointContainer, &container));
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point_.Out()));
    ASSERT_EQ(S_OK, point_->Advise(&witnessEvents_, &cookie_));
    server_ = Server("uuid:5e000000-0000-4000-8000-000000000081");
    simulator_ = std::make_unique<DeviceSimulator>(std::vector<SimulatedDevice>{server_});
    ASSERT_EQ(S_OK, Begin(Finder()));
    ASSERT_EQ(S_OK, Begin(witness_.Get()));
    ASSERT_TRUE(WaitAppeared(server_.udn));
    ASSERT_TRUE(
        witnessEvents_.WaitFor(DISPID_CpDeviceAppeared, Wide(server_.udn), kDiscoveryTimeout));
  }
  void TearDown() override {
    // The pointer is empty if the set-up failed before it got the connection point. The sink is a
    // member of this fixture, so it is disconnected here, while it still exists.
    if (point_) point_->Unadvise(cookie_);
  }

  // Silence can be judged only once the byebye has been dealt with. The witness's event marks that
  // moment without a fixed sleep, so a test compares its event counts after this returns.
  void ByebyeAndWait() {
    simulator_->Terminate();
    ASSERT_TRUE(
        witnessEvents_.WaitFor(DISPID_CpDeviceDisappeared, Wide(server_.udn), kDiscoveryTimeout));
  }

  // Declared first of these members and so destroyed last, after the witness and the connection
  // point that may still refer to it.
  EventRecorder witnessEvents_;
  ComPtr<ICpFinder> witness_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  SimulatedDevice server_;
  std::unique_ptr<DeviceSimulator> simulator_;
};

TEST_F(EndOfSearchTest, NoEventFollowsEndSearch) {
  ASSERT_EQ(S_OK, Finder()->EndSearch());
  // Counted after EndSearch has returned: events up to that point are allowed, and a later one
  // makes the counts differ.
  size_t before = Events().Events().size();
  BStr udn(Wide(server_.udn));
  ComPtr<ICpDevice> gone;
  EXPECT_EQ(CP_E_DEVICE_NOT_FOUND, Finder()->LookupDevice(udn.Get(), gone.Out()));
  ByebyeAndWait();
  EXPECT_EQ(before, Events().Events().size());
}

TEST_F(EndOfSearchTest, ReleasingTheFinderWithDevicesPresentDropsItsSinks) {
  harness_->ReleaseFinder();
  // Checked without waiting: the finder must have let go of its sink by the time the release
  // returns, although it still knew a device.
  EXPECT_EQ(0u, Events().References());
  size_t before = Events().Events().size();
  ByebyeAndWait();
  EXPECT_EQ(before, Events().Events().size());
}

// The search itself goes on here and just the connection is cut, so the finder still handles the
// byebye but has no sink to tell.
TEST_F(EndOfSearchTest, NoEventFollowsUnadvise) {
  ASSERT_EQ(S_OK, harness_->Unadvise());
  size_t before = Events().Events().size();
  ByebyeAndWait();
  EXPECT_EQ(before, Events().Events().size());
}

TEST_F(SearchTest, ASinkMayCallTheFinderFromInsideAnEvent) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-000000000091");
  DeviceSimulator simulator({server});
  std::wstring name;
  // Starts as a failure, so the check below fails as well when the handler never reached
  // EndSearch.
  HRESULT ended = E_FAIL;
  ICpFinder* finder = Finder();
  Events().OnEvent([&](const EventRecorder::Event& event) {
    if (event.id != DISPID_CpDeviceAppeared) return;
    BStr udn(event.udn);
    ComPtr<ICpDevice> device;
    if (SUCCEEDED(finder->LookupDevice(udn.Get(), device.Out()))) {
      name = CpCalls::Text([&](BSTR* t) { return device->GetFriendlyName(t); });
    }
    ended = finder->EndSearch();
  });
  ASSERT_EQ(S_OK, Begin(finder));
  ASSERT_TRUE(WaitAppeared(server.udn));
  EXPECT_EQ(S_OK, ended);
  EXPECT_EQ(L"Simulated Server", name);
  // The handler refers to locals of this test, while the recorder belongs to the harness and
  // outlives them, so it is taken out before they go.
  Events().OnEvent(nullptr);
  simulator.Terminate();
  EXPECT_EQ(0, Events().Count(DISPID_CpDeviceDisappeared, Wide(server.udn)));
}

// The sink holds the finder's last reference and drops it inside an event, on the
// component thread: the finder goes down in the middle of its own event.
TEST_F(SearchTest, TheLastReferenceMayGoInsideAnEvent) {
  SimulatedDevice server = Server("uuid:5e000000-0000-4000-8000-0000000000c1");
  DeviceSimulator simulator({server});
  // A reference of the test's own, beside the harness's. It keeps the finder alive when the
  // harness gives its reference up below.
  ComPtr<ICpFinder> last(Finder());
  std::mutex lock;
  Events().OnEvent([&](const EventRecorder::Event&) {
    std::lock_guard<std::mutex> hold(lock);
    // Does nothing on an already empty pointer, so a further event would do no harm.
    last.Reset();
  });
  ASSERT_EQ(S_OK, Begin(last.Get()));
  // From here on the handler's pointer is the sole reference the test has. Finder() must not be
  // used any more; the recorder stays usable because it belongs to the harness.
  harness_->ReleaseFinder();
  ASSERT_TRUE(WaitAppeared(server.udn));
  // The finder is released on another thread and inside the event, so its hold on the sink may end
  // a little after the event is seen. That is why this waits, where the test of a plain release
  // checks at once.
  EXPECT_TRUE(Events().WaitUntilReleased(seconds(10)));
  simulator.Terminate();

  // The component starts afresh for the next finder.
  ComPtr<ICpFinder> next = harness_->CreateFinder();
  ASSERT_EQ(S_OK, Begin(next.Get()));
  EXPECT_EQ(S_OK, next->EndSearch());
}

TEST(InterfaceSettingSearchTest, WithoutTheSettingEveryInterfaceIsSearched) {
  // A null setting stands for no setting at all, as opposed to a list of names. One device sits on
  // loopback and one behind the veth pair, so finding both takes a search on two different
  // interfaces.
  FinderHarness harness(nullptr);
  SimulatedDevice onLoopback = Server("uuid:5e000000-0000-4000-8000-0000000000b1");
  DeviceSimulator loopbackSimulator({onLoopback});
  SimulatedDevice onVeth = Server("uuid:5e000000-0000-4000-8000-0000000000b2");
  DeviceSimulator::Options onPeerSide;
  onPeerSide.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator vethSimulator({onVeth}, onPeerSide);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  // Both waits are non-fatal, so a failure on one interface does not hide the result of the other.
  EXPECT_TRUE(
      harness.Events().WaitFor(DISPID_CpDeviceAppeared, Wide(onLoopback.udn), kDiscoveryTimeout));
  EXPECT_TRUE(
      harness.Events().WaitFor(DISPID_CpDeviceAppeared, Wide(onVeth.udn), kDiscoveryTimeout));
}

TEST(InterfaceSettingSearchTest, OnlyTheNamedInterfacesAreSearched) {
  FinderHarness harness(L"tv0");
  SimulatedDevice hidden = Server("uuid:5e000000-0000-4000-8000-0000000000a1");
  DeviceSimulator onLoopback({hidden});
  SimulatedDevice visible = Server("uuid:5e000000-0000-4000-8000-0000000000a2");
  DeviceSimulator::Options onPeerSide;
  onPeerSide.iface = PrivateNetwork::kPeerInterface;
  DeviceSimulator onVeth({visible}, onPeerSide);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  // The visible device's event proves that the search has run. Without it, the missing searches
  // and events on loopback could just mean that nothing had been sent yet.
  ASSERT_TRUE(
      harness.Events().WaitFor(DISPID_CpDeviceAppeared, Wide(visible.udn), kDiscoveryTimeout));
  // The loopback device is never searched for, so it never answers.
  for (const SimulatorLog::Line& line : SimulatorLog::Read(onLoopback.LogPath())) {
    EXPECT_NE("msearch", line.kind) << line.from;
  }
  EXPECT_EQ(0, harness.Events().Count(DISPID_CpDeviceAppeared, Wide(hidden.udn)));
}

}  // namespace
