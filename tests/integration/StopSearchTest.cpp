// StopSearch against the real component while devices are still on the network and
// the worker still has their arrivals queued: it returns without working through
// them, and nothing is written or reported afterwards, not even for the devices'
// byebyes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Each server keeps its GetProtocolInfo answer back beyond the collection time-out,
// so each arrival holds the worker that long.
constexpr int kServers = 12;
constexpr int kAnswerDelayMs = 3 * static_cast<int>(LibrarySearch::kCollectionTimeoutMs) / 2;

std::vector<SimulatedDevice> SlowServers() {
  std::vector<SimulatedDevice> servers;
  for (int i = 0; i < kServers; ++i) {
    SimulatedDevice server;
    server.type = "MediaServer:1";
    server.udn = "uuid:570b0000-0000-4000-8000-0000000000" + std::to_string(10 + i);
    server.source = "http-get:*:audio/mpeg:*";
    server.delayMs = kAnswerDelayMs;
    servers.push_back(server);
  }
  return servers;
}

using StopSearchTest = LibrarySearch;

TEST_F(StopSearchTest, ReturnsPromptlyWithDevicesStillOnTheNetworkAndNothingComesAfter) {
  DeviceSimulator simulator(SlowServers());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(host_.WaitForCallCount(1, kWaitForLimit));

  const size_t before = host_.CallCount();
  const auto stopping = steady_clock::now();
  ASSERT_EQ(0, searcher_.StopSearch());
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - stopping);
  // At most the arrival in hand is finished, and one more when the worker took it up
  // just before the stop was set; the queued ones are dropped. Handling them would
  // take a collection time-out each: the bound on the time is half of that, far
  // above the one arrival and the shutdown even on a slow, loaded machine.
  EXPECT_LE(host_.CallCount(), before + 2);
  EXPECT_LT(took.count(), kServers / 2 * static_cast<long>(kCollectionTimeoutMs));

  const size_t heard = host_.CallCount();
  const size_t mark = StatementMark();
  searcher_.PolingDiscovery();
  EXPECT_EQ(1, searcher_.CheckDeviceConnection(Wide(simulator.RootUdns()[0]).c_str()));
  ASSERT_EQ(0, simulator.Terminate());
  EXPECT_EQ(heard, host_.CallCount()) << "a callback came after StopSearch";
  EXPECT_EQ(std::vector<std::wstring>(), WritesSince(mark));
  EXPECT_EQ(mark, StatementMark()) << "a statement ran after StopSearch";
}

}  // namespace
