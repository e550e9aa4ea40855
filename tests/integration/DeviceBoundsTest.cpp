// The component's bounds against real numbers of devices, through the whole library:
// many root devices behind one address (a NAS running several media servers,
// containers sharing the host's network), a thousand devices each on an address of
// its own, and a flood of made-up devices from many made-up senders. A bound slows a
// sender down; it never loses what the sender announced.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/SanitizerBuild.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/Peers.h"
#include "tests/support/recorders/PeakMemory.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The second beyond a sender's share of the rate in which its devices are recorded;
// the sanitizer builds make the worker's recording of each device many times slower.
constexpr milliseconds kRecordingSlack = kSanitizerBuild ? seconds(5) : seconds(1);

// What a flood of made-up devices may add to the memory of the library's process.
constexpr size_t kFloodMemoryBound = 64u << 20;

constexpr const wchar_t* kComponentKey = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

std::string Udn(int n) {
  return "uuid:b0a7d5e0-0000-4000-8000-" + std::to_string(100000000000 + n);
}

SimulatedDevice Server(int n) {
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = Udn(n);
  server.friendlyName = "Server " + std::to_string(n);
  server.source = "http-get:*:audio/mpeg:*";
  return server;
}

std::vector<SimulatedDevice> Servers(int first, int count) {
  std::vector<SimulatedDevice> servers;
  for (int n = first; n < first + count; ++n) servers.push_back(Server(n));
  return servers;
}

// Every root device on one address of the LAN (tv1, heard on tv0), one context
// shared by all, as the servers of one host are.
DeviceSimulator::Options BehindOneAddress() {
  DeviceSimulator::Options options;
  options.iface = "tv1";
  options.sharedContext = true;
  return options;
}

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

class DeviceBoundsTest : public LibrarySearch {
 protected:
  // Waits until every server of [first, first + count) was added, at most `limit`.
  testing::AssertionResult WaitForServers(int first, int count, milliseconds limit) {
    std::vector<std::wstring> missing;
    WaitFor(
        [&] {
          missing.clear();
          const std::vector<std::wstring> calls = host_.Calls();
          std::set<std::wstring> added(calls.begin(), calls.end());
          for (int n = first; n < first + count; ++n) {
            if (added.count(L"added " + Wide(Udn(n))) == 0) missing.push_back(Wide(Udn(n)));
          }
          return missing.empty();
        },
        limit);
    if (missing.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << missing.size() << " of " << count << " servers not added within " << limit.count()
            << " ms:";
    for (size_t i = 0; i < missing.size() && i < 10; ++i) failure << " " << Utf8(missing[i]);
    return failure;
  }
};

// A host with seventeen media servers, already there when the search starts: a six
// second search recorded eleven of them, the ten of the first burst and one more.
TEST_F(DeviceBoundsTest, SeventeenRootDevicesBehindOneAddressAreAllRecordedInASixSecondSearch) {
  DeviceSimulator host(Servers(1, 17), BehindOneAddress());
  ASSERT_TRUE(Start());
  EXPECT_TRUE(WaitForServers(1, 17, seconds(6)));
}

struct SenderCase {
  const char* name;
  unsigned devicesPerSource;  // 0: the default
  unsigned burst;             // 0: the default
  unsigned perSecond;         // 0: the default
  int devices;                // as many as DevicesPerSource allows
  int burstInEffect;
  int perSecondInEffect;
};

void PrintTo(const SenderCase& sender, std::ostream* out) { *out << sender.name; }

class SenderShareTest : public DeviceBoundsTest, public testing::WithParamInterface<SenderCase> {};

// A sender's devices beyond its burst wait for its tokens and are taken as the tokens
// come, without being heard again: all of them are recorded within their share of
// the rate, plus a second, after the host announced them.
TEST_P(SenderShareTest, AsManyDevicesAsTheSenderMayHaveAreRecordedWithinTheirShareOfTheRate) {
  const SenderCase& sender = GetParam();
  if (sender.devicesPerSource != 0) {
    registry_.SetDwordUnder(kComponentKey, L"DevicesPerSource", sender.devicesPerSource);
  }
  if (sender.burst != 0) registry_.SetDwordUnder(kComponentKey, L"NewDeviceBurst", sender.burst);
  if (sender.perSecond != 0) {
    registry_.SetDwordUnder(kComponentKey, L"NewDevicesPerSecond", sender.perSecond);
  }
  ASSERT_TRUE(Start());
  DeviceSimulator host(Servers(1, sender.devices), BehindOneAddress());
  const auto announced = steady_clock::now();
  const milliseconds share(1000 * (sender.devices - sender.burstInEffect) /
                           sender.perSecondInEffect);
  EXPECT_TRUE(WaitForServers(1, sender.devices, share + kRecordingSlack));
  RecordProperty("AllRecordedAfterMs", std::to_string(Since(announced).count()));
}

INSTANTIATE_TEST_SUITE_P(Senders, SenderShareTest,
                         testing::Values(SenderCase{"Defaults", 0, 0, 0, 32, 32, 2},
                                         SenderCase{"NarrowBurst", 12, 2, 2, 12, 2, 2}),
                         [](const testing::TestParamInfo<SenderCase>& info) {
                           return std::string(info.param.name);
                         });

// Devices of one sender beyond the room of its fetch queue: they were left out until
// heard again; now each tries again after five seconds, as after a failed fetch.
TEST_F(DeviceBoundsTest, DevicesBeyondTheirSendersFetchQueueAreFetchedLater) {
  registry_.SetDwordUnder(kComponentKey, L"FetchesPerSource", 1);
  registry_.SetDwordUnder(kComponentKey, L"QueuedFetchesPerSource", 1);
  ASSERT_TRUE(Start());
  DeviceSimulator host(Servers(1, 4), BehindOneAddress());
  EXPECT_TRUE(WaitForServers(1, 4, seconds(8)));
}

// A thousand servers, each on an address of its own, there before the search: at
// default settings the search stopped at 512 root devices. The sanitizer builds, many
// times slower, get six hundred.
TEST_F(DeviceBoundsTest, AThousandDevicesEachOnAnAddressOfItsOwnAreAllRecorded) {
  constexpr int kDevices = kSanitizerBuild ? 600 : 1000;
  std::vector<SimulatedDevice> servers = Servers(1, kDevices);
  for (int n = 0; n < kDevices; ++n) {
    servers[n].address =
        "10.77." + std::to_string(20 + n / 250) + "." + std::to_string(1 + n % 250);
  }
  DeviceSimulator::Options options;
  options.iface = "tv1";
  options.sharedContext = true;
  options.watchInterface = "tv0";
  options.announceRate = 250;
  options.readyTimeout = seconds(120);
  const auto starting = steady_clock::now();
  DeviceSimulator network(servers, options);
  RecordProperty("SimulatorReadyAfterMs", std::to_string(Since(starting).count()));
  PeakMemory::Reset();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(WaitForServers(1, kDevices, seconds(60)));
  RecordProperty("AllRecordedAfterMs", std::to_string(SinceStart().count()));
  RecordProperty("PeakGrowthBytes", std::to_string(PeakMemory::GrowthBytes()));
  EXPECT_EQ(std::to_string(kDevices),
            database_.Value("SELECT count(*) FROM server_tbl WHERE uuid LIKE 'uuid:b0a7d5e0-%'"));
}

struct FloodCase {
  const char* name;
  bool assigned;     // the made-up addresses are this machine's, or no one's
  const char* from;  // the first of them (apart, so that both cases run in one namespace)
};

void PrintTo(const FloodCase& flood, std::ostream* out) { *out << flood.name; }

class FloodTest : public DeviceBoundsTest, public testing::WithParamInterface<FloodCase> {};

// Made-up devices from a thousand made-up senders, each naming a LOCATION where
// nothing answers, a thousand a second (a fifth of that under a sanitizer): a real
// device that comes meanwhile is recorded within five seconds, the memory stays
// bounded, none of the made-up devices is recorded, and StopSearch is prompt. The
// made-up devices used to take the search's 512 places and hold them for their
// max-age. Where the addresses are no one's, each connection waits for an ARP answer
// that never comes: the loader spent its sixteen fetches on them, three seconds
// each, and the real device was not recorded within minutes.
TEST_P(FloodTest, AFloodFromAThousandMadeUpSendersNeitherTakesTheMemoryNorKeepsOutARealOne) {
  SimulatedDevice flood = Server(1);
  flood.newUdnsPerSecond = kSanitizerBuild ? 200 : 1000;
  flood.madeUpSenders = 1000;
  flood.madeUpFrom = GetParam().from;
  flood.madeUpAssigned = GetParam().assigned;
  DeviceSimulator::Options lan;
  lan.iface = "tv1";
  DeviceSimulator flooder({flood}, lan);
  PeakMemory::Reset();
  ASSERT_TRUE(Start());
  std::this_thread::sleep_for(seconds(3));
  lan.firstAddress = "10.77.2.1";
  DeviceSimulator real({Server(2)}, lan);
  const auto arrived = steady_clock::now();
  EXPECT_TRUE(WaitForCall(L"added " + Wide(Udn(2)), 1, seconds(5)));
  RecordProperty("RealDeviceRecordedAfterMs", std::to_string(Since(arrived).count()));
  std::this_thread::sleep_for(seconds(5));
  const size_t growth = PeakMemory::GrowthBytes();
  RecordProperty("PeakGrowthBytes", std::to_string(growth));
  if (!kSanitizerBuild) {
    EXPECT_LT(growth, kFloodMemoryBound);
  }
  EXPECT_EQ("0", database_.Value("SELECT count(*) FROM server_tbl WHERE uuid NOT IN ('" + Udn(1) +
                                 "', '" + Udn(2) + "')"));
  const auto stopping = steady_clock::now();
  ASSERT_EQ(0, searcher_.StopSearch());
  EXPECT_LT(Since(stopping), seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodTest,
                         testing::Values(FloodCase{"AssignedAddresses", true, "10.77.64.1"},
                                         FloodCase{"UnassignedAddresses", false, "10.77.96.1"}),
                         [](const testing::TestParamInfo<FloodCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
