// The whole library against devices whose ConnectionManager answers GetProtocolInfo
// as a hostile device on the LAN would (tevds-devsim's answer= modes, and delays):
// an answer that never ends, a huge one, a gzip-encoded one that expands a
// thousandfold, answers dripping one byte a second, ConnectionManagers that never
// answer, and redirects to places off the devices' network. For each:
//   - the memory of the host stays bounded;
//   - a normal device beside them is recorded within two seconds of the start;
//   - nothing is asked of a local service (one on loopback, one on an address off
//     the LAN): their request logs stay empty;
//   - StopSearch returns within a second, whatever is still in flight.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/LanDevices.h"
#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/SanitizerBuild.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/ChildProcess.h"
#include "tests/support/peers/Peers.h"
#include "tests/support/recorders/PeakMemory.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// Instrumented builds start the simulators and handle each answer several times slower.
constexpr milliseconds kRecordedWithin = kSanitizerBuild ? seconds(6) : seconds(2);
constexpr milliseconds kStopWithin = seconds(1);
constexpr size_t kMemoryBound = 50u << 20;

const wchar_t kComponentKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

// The network of a local service that is neither loopback nor the LAN's (10.77/16).
const char kElsewhereNetwork[] = "10.78.0.1/16";
const char kElsewhereAddress[] = "10.78.0.2";

std::string Udn(int n) { return LanDevices::Udn(200000000000 + n); }
SimulatedDevice Server(int n) { return LanDevices::Server(Udn(n)); }

SimulatedDevice Answering(int n, const std::string& answer) {
  SimulatedDevice server = Server(n);
  server.answer = answer;
  return server;
}

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

class HostileActionTest : public LibrarySearch {
 protected:
  // The search runs on the LAN alone: the local services are never searched for.
  HostileActionTest() { registry_.SetStringUnder(kComponentKey, L"Interfaces", L"tv0"); }

  void SetUp() override {
    loopback_ = std::make_unique<DeviceSimulator>(std::vector<SimulatedDevice>{Server(900)});
    ChildProcess ip({"ip", "addr", "add", kElsewhereNetwork, "dev", "lo"}, ChildProcess::Options());
    ASSERT_TRUE(ip.WaitForExit(seconds(10)) && WIFEXITED(ip.Status()));
    DeviceSimulator::Options elsewhere;
    elsewhere.iface = "lo";
    elsewhere.firstAddress = kElsewhereAddress;
    elsewhere_ =
        std::make_unique<DeviceSimulator>(std::vector<SimulatedDevice>{Server(901)}, elsewhere);
  }

  // A URL of each local service.
  std::string OnLoopback() const { return loopback_->DescriptionUrl(Udn(900)); }
  std::string Elsewhere() const { return elsewhere_->DescriptionUrl(Udn(901)); }

  // Starts the search, the peak memory counted from here.
  void StartMeasured() {
    PeakMemory::Reset();
    ASSERT_TRUE(Start());
  }

  // Waits until `count` GetProtocolInfo requests have reached `simulator`'s devices:
  // the hostile devices are asked before the normal ones appear.
  static void WaitForAsked(const DeviceSimulator& simulator, size_t count) {
    auto asked = [&simulator] {
      size_t posts = 0;
      for (const SimulatorLog::Line& line : SimulatorLog::Read(simulator.LogPath())) {
        if (line.kind == "http" && line.method == "POST") ++posts;
      }
      return posts;
    };
    ASSERT_TRUE(WaitFor([&] { return asked() >= count; })) << asked() << " of " << count;
  }

  // Each normal device is recorded, within two seconds of the search's start.
  void ExpectRecordedPromptly(const std::vector<int>& normals) {
    for (int n : normals) {
      ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(n)))) << n;
      EXPECT_EQ("0", Cell(Udn(n), "connection_status")) << n;
    }
    const milliseconds took = SinceStart();
    RecordProperty("NormalRecordedMs", std::to_string(took.count()));
    EXPECT_LE(took.count(), kRecordedWithin.count()) << "the normal devices were recorded late";
  }

  // StopSearch now returns within a second, the memory stayed bounded, and nothing
  // was asked of the local services.
  void ExpectStopAndNothingElse() {
    const auto stopping = steady_clock::now();
    ASSERT_EQ(0, searcher_.StopSearch());
    const milliseconds took = Since(stopping);
    RecordProperty("StopMs", std::to_string(took.count()));
    EXPECT_LE(took.count(), kStopWithin.count());
    const size_t growth = PeakMemory::GrowthBytes();
    RecordProperty("PeakGrowthBytes", std::to_string(growth));
    if (!kSanitizerBuild) {
      EXPECT_LT(growth, kMemoryBound);
    }
    for (const DeviceSimulator* local : {loopback_.get(), elsewhere_.get()}) {
      for (const SimulatorLog::Line& line : SimulatorLog::Read(local->LogPath())) {
        EXPECT_NE("http", line.kind) << "asked of a local service: " << line.target;
      }
    }
  }

  std::string Cell(const std::string& udn, const std::string& column) const {
    return ServerCell(database_, udn, column).value_or("NULL");
  }

  std::unique_ptr<DeviceSimulator> loopback_;
  std::unique_ptr<DeviceSimulator> elsewhere_;
};

struct AnswerCase {
  const char* name;
  // The hostile device's answer= mode, with {loopback} or {elsewhere} standing for a
  // URL of a local service.
  std::string answer;
  // Its connection_status once recorded: 2 not understood, 93 an HTTP status the
  // collection has no code of its own for (302).
  const char* code;
};

void PrintTo(const AnswerCase& answer, std::ostream* out) { *out << answer.name; }

class HostileAnswerTest : public HostileActionTest, public testing::WithParamInterface<AnswerCase> {
 protected:
  std::string Answer() const {
    std::string answer = GetParam().answer;
    for (const auto& [name, url] : {std::make_pair(std::string("{loopback}"), OnLoopback()),
                                    std::make_pair(std::string("{elsewhere}"), Elsewhere())}) {
      const size_t at = answer.find(name);
      if (at != std::string::npos) answer.replace(at, name.size(), url);
    }
    return answer;
  }
};

// One hostile ConnectionManager beside a normal server. The endless answer took
// 5 GB within seconds, the 200 MB one 2 GB and a minute to stop, the gzip-encoded
// one 4 GB, and the redirects were followed to loopback and off the network.
TEST_P(HostileAnswerTest, CostsTheHostNothingAndIsRecordedWithItsCode) {
  DeviceSimulator hostile({Answering(1, Answer())}, LanDevices::OnLan());
  StartMeasured();
  WaitForAsked(hostile, 1);
  DeviceSimulator normal({Server(2)}, LanDevices::OnLan("10.77.2.1"));
  ExpectRecordedPromptly({2});
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(1))));
  EXPECT_EQ(GetParam().code, Cell(Udn(1), "connection_status"));
  ExpectStopAndNothingElse();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileAnswerTest,
    testing::Values(AnswerCase{"Endless", "endless", "2"},
                    AnswerCase{"TwoHundredMegabytes", "large:209715200", "2"},
                    AnswerCase{"GzipBomb", "gzip:6291456", "2"},
                    AnswerCase{"RedirectToLoopback", "redirect:{loopback}", "93"},
                    AnswerCase{"RedirectElsewhere", "redirect:{elsewhere}", "93"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// Twenty ConnectionManagers that send their answer a byte a second, announced
// before ten normal servers: the worker waited on each in turn, and no normal one
// was recorded while they dripped.
TEST_F(HostileActionTest, TwentyDrippingDevicesHoldUpNoneOfTenNormalOnes) {
  std::vector<SimulatedDevice> dripping;
  for (int n = 1; n <= 20; ++n) dripping.push_back(Answering(n, "drip"));
  DeviceSimulator slow(dripping, LanDevices::OnLan());
  StartMeasured();
  WaitForAsked(slow, dripping.size());
  std::vector<SimulatedDevice> normal;
  std::vector<int> normals;
  for (int n = 21; n <= 30; ++n) {
    normal.push_back(Server(n));
    normals.push_back(n);
  }
  DeviceSimulator fast(normal, LanDevices::OnLan("10.77.2.1"));
  ExpectRecordedPromptly(normals);
  ExpectStopAndNothingElse();
}

// A root whose ten embedded servers' ConnectionManagers never answer: the normal
// server beside it was not recorded during the run.
TEST_F(HostileActionTest, TenHangingEmbeddedDevicesHoldUpNoOther) {
  SimulatedDevice root = Server(1);
  for (int n = 2; n <= 11; ++n) {
    root.embedded.push_back(Server(n));
    root.embedded.back().delayMs = 600000;
  }
  DeviceSimulator hanging({root}, LanDevices::OnLan());
  StartMeasured();
  WaitForAsked(hanging, 1 + root.embedded.size());
  DeviceSimulator normal({Server(20)}, LanDevices::OnLan("10.77.2.1"));
  ExpectRecordedPromptly({20});
  ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(1))));
  for (int n = 2; n <= 11; ++n) {
    ASSERT_TRUE(WaitForCall(L"added " + Wide(Udn(n))));
    EXPECT_EQ("1", Cell(Udn(n), "connection_status")) << n;
  }
  ExpectStopAndNothingElse();
}

// A description answered with a redirect off the LAN: the redirect is not followed,
// and the device is left out.
TEST_F(HostileActionTest, ADescriptionRedirectedOffTheNetworkIsNotFollowed) {
  SimulatedDevice toLoopback = Server(1);
  toLoopback.description = "redirect:" + OnLoopback();
  SimulatedDevice elsewhere = Server(2);
  elsewhere.description = "redirect:" + Elsewhere();
  DeviceSimulator lan({toLoopback, elsewhere, Server(3)}, LanDevices::OnLan());
  StartMeasured();
  ExpectRecordedPromptly({3});
  for (int n : {1, 2}) {
    ASSERT_TRUE(SimulatorLog::WaitFor(
        lan.LogPath(), [n](const SimulatorLog::Line& line) { return line.udn == Udn(n); },
        kWaitForLimit));
  }
  ASSERT_TRUE(Drain());
  EXPECT_EQ(0u, CallCount(L"added " + Wide(Udn(1))));
  EXPECT_EQ(0u, CallCount(L"added " + Wide(Udn(2))));
  ExpectStopAndNothingElse();
}

}  // namespace
