// Whole searches on a database that others write at the same time: a second searcher
// recording the same devices, and another program committing as fast as it can.
// Nothing may be lost or doubled. These are load tests: the interleavings differ
// from run to run, what must come out does not. The sanitizer and Windows builds run
// fewer rounds (under Wine a round costs twenty times what it costs on Linux, most of
// it in Wine's heap allocator).
#include <memory>
#include <string>
#include <vector>

#include "db/ServerStatements.h"
#include "tests/scenario/SearchScenario.h"
#include "tests/support/fixtures/SanitizerBuild.h"
#include "tests/support/peers/DatabasePeer.h"
#include "tests/support/peers/SecondWriter.h"

namespace {

using Texts = std::vector<std::wstring>;

std::wstring DeviceUdn(int device) { return L"uuid:shared-" + std::to_wstring(device); }

// `count` Source entries of the device's own.
std::wstring SourceList(int device, int count) {
  std::wstring list;
  for (int entry = 0; entry < count; ++entry) {
    if (entry > 0) list += L",";
    list +=
        L"http-get:*:audio/x-" + std::to_wstring(device) + L"-" + std::to_wstring(entry) + L":*";
  }
  return list;
}

class SharedDatabaseScenarioTest : public SearchScenario {
 protected:
  SharedDatabaseScenarioTest() {
    // Locks here last microseconds: try again every millisecond, for as long as it
    // takes.
    registry_.SetDword(L"dbri", 1);
    registry_.SetDword(L"dbrc", 1000000);
  }

  // Scripts `finder` with `devices` servers of `entries` Source entries each.
  static void ScriptDevices(FakeFinder& finder, int devices, int entries) {
    for (int device = 0; device < devices; ++device) {
      finder.AddDevice(Server(DeviceUdn(device).c_str(), SourceList(device, entries).c_str()));
    }
  }

  static std::vector<std::string> ExpectedCapabilities(int device, int entries) {
    std::vector<std::string> rows;
    for (int entry = 0; entry < entries; ++entry) {
      rows.push_back("1|" + std::to_string(entry) + "|http-get:*:audio/x-" +
                     std::to_string(device) + "-" + std::to_string(entry) + ":*");
    }
    return rows;
  }
  // One row per device, with `status`, and exactly its capability rows.
  void ExpectEveryDeviceStoredOnce(int devices, int entries, const char* status) {
    EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl WHERE uuid LIKE 'uuid:shared-%'"),
              std::to_string(devices));
    for (int device = 0; device < devices; ++device) {
      const std::string udn = Utf8(DeviceUdn(device));
      SCOPED_TRACE(udn);
      EXPECT_EQ(ServerCell(database_, udn, "status"), status);
      EXPECT_EQ(CapabilityRows(database_, udn), ExpectedCapabilities(device, entries));
    }
  }
};

// Two searchers of one host (or of two hosts on one database) hear of the same five
// devices at the same moment and record each with its 40 capability rows: both
// write them, one after the other, so each device ends with its 40 rows, not more.
TEST_F(SharedDatabaseScenarioTest, TwoSearchersRecordingTheSameDevicesLeaveEachRowOnce) {
  const int kDevices = 5;
  const int kEntries = 40;
#if defined(_WIN32)
  const int kRuns = 30;
#else
  const int kRuns = kUnderThreadSanitizer ? 30 : kUnderAddressSanitizer ? 60 : 200;
#endif
  // Whichever searcher's worker comes first gets finder 0; both know the devices.
  ScriptDevices(component_->Finder(0), kDevices, kEntries);
  ScriptDevices(component_->Finder(1), kDevices, kEntries);
  HostCallRecorder secondHost;
  DeviceSearcher second;
  ASSERT_EQ(searcher_->StartSearch(&host_), 0);
  ASSERT_EQ(second.StartSearch(&secondHost), 0);
  ASSERT_TRUE(component_->WaitForFinders(2));
  FakeFinder* finders[] = {&component_->Finder(0), &component_->Finder(1)};
  for (FakeFinder* finder : finders) {
    ASSERT_TRUE(finder->WaitForConnections(1));
    ASSERT_TRUE(finder->WaitForCalls(FakeFinder::Op::kBeginSearch, 1));
  }
  DeviceSearcher* searchers[] = {searcher_.get(), &second};
  int sentinels = 0;
  // Both workers have handled everything posted so far (see SearchScenario::Drain).
  auto drainBoth = [&]() -> testing::AssertionResult {
    for (FakeFinder* finder : finders) {
      if (!finder->WaitForEvents(kLoadLimit)) return testing::AssertionFailure() << "events";
    }
    for (DeviceSearcher* searcher : searchers) {
      std::wstring sentinel = L"uuid:both-drained-" + std::to_wstring(++sentinels);
      if (searcher->CheckDeviceConnection(sentinel.c_str()) != 0 ||
          !recorder_.WaitForStatement(MakeConnectionCheckQuery(sentinel), kLoadLimit)) {
        return testing::AssertionFailure() << "a worker did not reach " << Utf8(sentinel);
      }
    }
    return testing::AssertionSuccess();
  };
  ASSERT_TRUE(WaitFor([this] { return MaintenancePasses() >= 2; }));
  ASSERT_TRUE(drainBoth());

  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    database_.Exec("DELETE FROM server_capability_tbl; DELETE FROM server_tbl;");
    host_.Clear();
    secondHost.Clear();
    for (int device = 0; device < kDevices; ++device) {
      for (FakeFinder* finder : finders) finder->PostDeviceAppeared(DeviceUdn(device).c_str());
    }
    ASSERT_TRUE(drainBoth());

    ExpectEveryDeviceStoredOnce(kDevices, kEntries, "1");
    // Each searcher told its host of each device once, as added or updated.
    for (const HostCallRecorder* host : {&host_, &secondHost}) {
      EXPECT_EQ(host->Calls().size(), static_cast<size_t>(kDevices));
    }
    if (HasFailure()) break;
  }
  EXPECT_EQ(second.StopSearch(), 0);
}

// Arrivals and departures of ten devices while another program commits small
// changes of its own as fast as it can, in the rollback journal and in WAL mode:
// every query and change that meets its locks waits them out, so every arrival is
// recorded and announced once, and every departure marks and reports the device.
class ProgramCommittingAllTheTimeTest : public SharedDatabaseScenarioTest,
                                        public testing::WithParamInterface<const char*> {};

TEST_P(ProgramCommittingAllTheTimeTest, NoArrivalOrDepartureIsLostOrDoubled) {
#if defined(_WIN32)
  GTEST_SKIP() << SecondWriterUnavailable("process");
#else
  const int kDevices = 10;
  const int kEntries = 3;
  const int kPairs = kUnderThreadSanitizer ? 200 : kUnderAddressSanitizer ? 400 : 1000;
  // The other program leaves the database free for a few microseconds between its
  // commits: a statement that meets its lock tries again at once.
  registry_.SetDword(L"dbri", 0);
  database_.Exec(std::string("PRAGMA journal_mode = ") + GetParam());
  ScriptDevices(SearchFinder(), kDevices, kEntries);
  ASSERT_TRUE(Start());
  DatabasePeer peer(database_.Path());
  peer.StartChurn();
  long busyBefore = recorder_.BusyTries();

  Texts expected;
  std::vector<bool> recorded(kDevices, false);
  for (int pair = 0; pair < kPairs; ++pair) {
    int device = pair % kDevices;
    const std::wstring udn = DeviceUdn(device);
    SearchFinder().PostDeviceAppeared(udn.c_str());
    SearchFinder().PostDeviceDisappeared(udn.c_str());
    expected.push_back((recorded[device] ? L"updated " : L"added ") + udn);
    expected.push_back(L"removed " + udn);
    recorded[device] = true;
  }
  ASSERT_TRUE(Drain(kLoadLimit));
  long commits = peer.StopChurn();

  EXPECT_EQ(host_.Calls(), expected);
  ExpectEveryDeviceStoredOnce(kDevices, kEntries, "0");
  // How much the other program was in the way varies with the machine (in the
  // rollback journal here about 1,000 commits and 40,000 busy tries): it is recorded,
  // not asserted.
  EXPECT_GT(commits, 0);
  RecordProperty("peer_commits", static_cast<int>(commits));
  RecordProperty("busy_tries", static_cast<int>(recorder_.BusyTries() - busyBefore));
#endif
}

INSTANTIATE_TEST_SUITE_P(Journals, ProgramCommittingAllTheTimeTest,
                         testing::Values("DELETE", "WAL"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
