// The whole library against devices that behave as a hostile device on the LAN
// would (tevds-devsim's hostile modes): none of them crashes the host, grows its
// memory without bound, takes every connection, floods it with devices or makes
// StopSearch wait on it, and a normal device beside them is still recorded promptly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/LanDevices.h"
#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/SanitizerBuild.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/Peers.h"
#include "tests/support/recorders/PeakMemory.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr milliseconds kPrompt = seconds(5);
constexpr size_t kMemoryBound = 100u << 20;
// The sanitizer builds take a stack for every allocation of GLib and SQLite too, which
// makes the component's thread and the worker many times slower: they get the same
// attacks at a tenth and a fifth of the size.
constexpr int kEntries = kSanitizerBuild ? 10000 : 100000;
constexpr int kFloodPerSecond = kSanitizerBuild ? 200 : 1000;

std::string Udn(int n) { return LanDevices::Udn(100000000000 + n); }
SimulatedDevice Server(int n) { return LanDevices::Server(Udn(n)); }

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

class HostileDeviceTest : public LibrarySearch {
 protected:
  std::string Cell(const std::string& udn, const std::string& column) const {
    return ServerCell(database_, udn, column).value_or("NULL");
  }
  bool Recorded(const std::string& udn) const { return HasServerRow(database_, udn); }
  std::string Count(const std::string& query) const { return database_.Value(query).value(); }

  // Lets every new device of a flood through, so that what is measured is the loading.
  void OpenTheGate() {
    for (const wchar_t* limit : {L"NewDevicesPerSecond", L"NewDeviceBurst", L"DevicesPerSource",
                                 L"MaxDevices", L"QueuedFetchesPerSource"}) {
      registry_.SetDwordUnder(kComponentKey, limit, 100000);
    }
  }

  // The peak memory of this process (the library's) since PeakMemory::Reset stays
  // under the bound; not measured under a sanitizer, which keeps freed memory.
  void ExpectMemoryBounded() const {
    const size_t growth = PeakMemory::GrowthBytes();
    RecordProperty("PeakGrowthBytes", std::to_string(growth));
    if (kSanitizerBuild) return;
    EXPECT_LT(growth, kMemoryBound);
  }

  static constexpr const wchar_t* kComponentKey =
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";
};

struct ControlCase {
  const char* controlUrl;
  const char* code;  // the connection_status stored: 2 not understood, 1 not reachable
};

// A control URL that is not a usable http URL crashed inside GUPnP, on the arrival
// and on a connection check. Now the collection fails with "not understood", or "not
// reachable" for another network, and the device is recorded with that code.
TEST_F(HostileDeviceTest, ControlUrlsThatAreNotUsableFailTheCollectionWithoutACrash) {
  const std::vector<ControlCase> cases = {
      {"x:", "2"},      {"file:///etc/passwd", "2"}, {"data:,x", "2"},
      {"http://", "2"}, {"uuid:4057c1e0", "2"},      {"http://10.99.0.1/control", "1"},
  };
  std::vector<SimulatedDevice> devices;
  for (size_t i = 0; i < cases.size(); ++i) {
    devices.push_back(Server(static_cast<int>(i)));
    devices.back().controlUrl = cases[i].controlUrl;
  }
  // A relative control URL under a URLBase that is not http: the description is refused.
  SimulatedDevice relative = Server(50);
  relative.urlBase = "ftp://10.77.1.9/";
  relative.controlUrl = "control";
  devices.push_back(relative);
  devices.push_back(Server(99));
  DeviceSimulator simulator(devices, LanDevices::OnLan());
  ASSERT_TRUE(Start());

  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string udn = Udn(static_cast<int>(i));
    ASSERT_TRUE(WaitForCall(L"added " + Wide(udn))) << cases[i].controlUrl;
    EXPECT_EQ(cases[i].code, Cell(udn, "connection_status")) << cases[i].controlUrl;
  }
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(99))));
  ASSERT_EQ(0, searcher_.CheckDeviceConnection(Wide(Udn(0)).c_str()));
  ASSERT_TRUE(WaitForCall(L"checked " + Wide(Udn(0))));
  EXPECT_EQ("2", Cell(Udn(0), "connection_status"));
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(Recorded(Udn(50)));
}

// A LAN device naming this host's loopback (a service on another port), a name, or a
// URL with user-info as its LOCATION is left out, and nothing is asked of the place it
// named. The search runs on the LAN alone, so the local service is not searched for.
TEST_F(HostileDeviceTest, ALanDeviceNamingAPlaceOffItsNetworkIsNeverFetched) {
  registry_.SetStringUnder(kComponentKey, L"Interfaces", L"tv0");
  DeviceSimulator local({Server(1)});
  const std::string service = local.DescriptionUrl(Udn(1));
  const std::string port = service.substr(service.rfind(':'));
  std::vector<SimulatedDevice> devices = {Server(2), Server(3), Server(4), Server(9)};
  devices[0].location = service;
  devices[1].location = "http://localhost" + port;
  devices[2].location = "http://user:pw@10.77.1.4" + port;
  DeviceSimulator lan(devices, LanDevices::OnLan());
  ASSERT_TRUE(Start());

  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(9))));
  // The hostile devices announced first; what was asked of them has arrived by now.
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(Drain());
  for (int n : {2, 3, 4}) EXPECT_FALSE(Recorded(Udn(n))) << n;
  for (const SimulatorLog::Line& line : SimulatorLog::Read(local.LogPath())) {
    EXPECT_NE("http", line.kind) << "asked of the local service: " << line.target;
  }
}

// Descriptions answered with 404 and a body of a megabyte each: GUPnP kept every
// body, on each of its retries.
TEST_F(HostileDeviceTest, ErrorBodiesAreNotKept) {
  OpenTheGate();
  SimulatedDevice notFound = Server(1);
  notFound.description = "status:404:1048576";
  notFound.newUdnsPerSecond = 100;
  DeviceSimulator simulator({notFound, Server(2)});
  PeakMemory::Reset();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(2))));
  // Beyond GUPnP's first retry, five seconds after the first answers.
  std::this_thread::sleep_for(seconds(7));
  ExpectMemoryBounded();
  EXPECT_FALSE(Recorded(Udn(1)));
}

// A description that never ends, sent as fast as it is read: it is cut off at the
// size limit, once.
TEST_F(HostileDeviceTest, ADescriptionWithoutEndIsCutOffAtItsLimit) {
  SimulatedDevice endless = Server(1);
  endless.description = "endless";
  DeviceSimulator simulator({endless, Server(2)});
  PeakMemory::Reset();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(2))));
  std::this_thread::sleep_for(milliseconds(2 * kFetchTimeoutMs));
  ExpectMemoryBounded();
  EXPECT_FALSE(Recorded(Udn(1)));
  size_t fetches = 0;
  for (const SimulatorLog::Line& line : SimulatorLog::Read(simulator.LogPath())) {
    if (line.kind == "http" && line.udn == Udn(1)) ++fetches;
  }
  EXPECT_EQ(1u, fetches);
}

// Ten descriptions sent a byte a second took every connection of the session: a
// device that came after them was never fetched.
TEST_F(HostileDeviceTest, ANormalDeviceBesideTenTarpitsIsRecordedPromptly) {
  std::vector<SimulatedDevice> tarpits;
  for (int n = 1; n <= 10; ++n) {
    tarpits.push_back(Server(n));
    tarpits.back().description = "tarpit";
  }
  DeviceSimulator slow(tarpits, LanDevices::OnLan());
  ASSERT_TRUE(Start());
  for (int n = 1; n <= 10; ++n) {
    ASSERT_TRUE(SimulatorLog::WaitFor(
        slow.LogPath(), [n](const SimulatorLog::Line& line) { return line.udn == Udn(n); },
        kWaitForLimit))
        << n;
  }
  DeviceSimulator::Options elsewhere = LanDevices::OnLan();
  elsewhere.firstAddress = "10.77.2.1";
  DeviceSimulator normal({Server(20)}, elsewhere);
  EXPECT_TRUE(WaitForCall(L"added " + Wide(Udn(20)), 1, kPrompt));
}

// Twenty embedded devices whose ConnectionManagers never answer: each took a
// collection time-out before StopSearch returned.
TEST_F(HostileDeviceTest, StopSearchIsPromptWithTwentyHangingEmbeddedDevices) {
  SimulatedDevice root = Server(1);
  for (int n = 2; n <= 21; ++n) {
    root.embedded.push_back(Server(n));
    root.embedded.back().delayMs = 600000;
  }
  DeviceSimulator simulator({root});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(1))));
  const auto stopping = steady_clock::now();
  ASSERT_EQ(0, searcher_.StopSearch());
  EXPECT_LT(Since(stopping), kPrompt);
}

class LongListTest : public HostileDeviceTest {
 protected:
  // A device of 100,000 entries; the collection gets time enough to carry them.
  SimulatedDevice LongList() {
    registry_.SetDword(L"scpcto", 60000);
    SimulatedDevice server = Server(1);
    server.source = "";
    server.entries = kEntries;
    return server;
  }
};

TEST_F(LongListTest, AHundredThousandEntriesAreStored) {
  DeviceSimulator simulator({LongList()});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(1)), 1, seconds(60)));
  EXPECT_EQ(std::to_string(kEntries), Count("SELECT count(*) FROM server_capability_tbl"));
}

// StopSearch while the rows are written: it returns at once, and the transaction is
// rolled back rather than left half written.
TEST_F(LongListTest, AStopWhileTheyAreStoredRollsThemBack) {
  DeviceSimulator simulator({LongList()});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(
      recorder_.WaitForStatementStarting(L"INSERT INTO server_capability_tbl", seconds(60)));
  const auto stopping = steady_clock::now();
  ASSERT_EQ(0, searcher_.StopSearch());
  EXPECT_LT(Since(stopping), kPrompt);
  EXPECT_EQ("0", Count("SELECT count(*) FROM server_capability_tbl"));
}

// A thousand new USNs a second from one sender: a device of another sender is still
// recorded promptly, the flood adds no more than its sender's share, and StopSearch
// is prompt.
TEST_F(HostileDeviceTest, AFloodOfNewDevicesNeitherStarvesOthersNorFillsTheTable) {
  SimulatedDevice flood = Server(1);
  flood.newUdnsPerSecond = kFloodPerSecond;
  DeviceSimulator simulator({flood, Server(2)});
  PeakMemory::Reset();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(WaitForCall(L"added " + Wide(Udn(2)), 1, kPrompt));
  std::this_thread::sleep_for(seconds(5));
  const auto stopping = steady_clock::now();
  ASSERT_EQ(0, searcher_.StopSearch());
  EXPECT_LT(Since(stopping), kPrompt);
  ExpectMemoryBounded();
  const std::string flooder = simulator.Address(Udn(1));
  EXPECT_LE(
      std::stoi(Count("SELECT count(*) FROM server_tbl WHERE ip_address = '" + flooder + "'")), 32);
}

// A device that answers every search with a new UDN adds rows at the pace the
// component allows its sender, not at its own.
TEST_F(HostileDeviceTest, ADeviceWhoseUdnChangesAddsNoMoreThanItsShare) {
  registry_.SetDwordUnder(kComponentKey, L"DevicesPerSource", 8);
  SimulatedDevice changing = Server(1);
  changing.answersWithNewUdn = true;
  changing.newUdnsPerSecond = 20;
  DeviceSimulator simulator({changing, Server(2)});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(2))));
  for (int round = 0; round < 5; ++round) {
    searcher_.PolingDiscovery();
    std::this_thread::sleep_for(seconds(1));
  }
  ASSERT_TRUE(Drain());
  const std::string sender = simulator.Address(Udn(1));
  EXPECT_LE(std::stoi(Count("SELECT count(*) FROM server_tbl WHERE ip_address = '" + sender + "'")),
            8);
}

}  // namespace
