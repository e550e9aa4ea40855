// A whole search while another writer holds the database's write lock for far longer
// than the library's retries last (dbrc x dbri), as a long import or a backup does:
// the changes that meet the lock are stored once it goes, none is lost, and none
// overtakes an earlier change of the same device. In both journals, with the other
// writer in this process and in another.
#include <gmock/gmock.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scenario/SearchScenario.h"
#include "tests/support/peers/SecondWriter.h"

using ::testing::HasSubstr;

namespace {

using Texts = std::vector<std::wstring>;

const wchar_t kBusyDiagnosticsKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Diagnostics";
const int kLeavingServers = 5;

std::wstring LeavingUdn(int device) { return L"uuid:busy-" + std::to_wstring(device); }

struct BusyCase {
  const char* journal;
  const char* writer;  // "local" or "process"
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.journal << " " << c.writer; }

class BusyDatabaseScenarioTest : public SearchScenario,
                                 public testing::WithParamInterface<BusyCase> {
 protected:
  BusyDatabaseScenarioTest()
      : output_(kBusyDiagnosticsKey, L"Output", L"stderr"),
        level_(kBusyDiagnosticsKey, L"Level", L"warnings") {
    // Three tries, 20 ms apart: the lock below outlasts them many times over.
    registry_.SetDword(L"dbrc", 2);
    registry_.SetDword(L"dbri", 20);
  }

  RegistryFile::HostValue output_;
  RegistryFile::HostValue level_;
};

TEST_P(BusyDatabaseScenarioTest, ChangesThatMeetALongLockAreStoredInOrderOnceItGoes) {
  const char* unavailable = SecondWriterUnavailable(GetParam().writer);
  if (unavailable != nullptr) GTEST_SKIP() << unavailable;
  database_.Exec(std::string("PRAGMA journal_mode = ") + GetParam().journal);
  for (int device = 0; device < kLeavingServers; ++device) {
    SearchFinder().AddDevice(Server(LeavingUdn(device).c_str()));
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Start());
  for (int device = 0; device < kLeavingServers; ++device) {
    SearchFinder().PostDeviceAppeared(LeavingUdn(device).c_str());
  }
  ASSERT_TRUE(Drain());
  host_.Clear();
  std::unique_ptr<SecondWriter> writer = MakeSecondWriter(GetParam().writer, database_.Path());
  ASSERT_TRUE(writer->Lock(DatabaseLock::kImmediate));
  const long busyBefore = recorder_.BusyTries();

  // Every device leaves, and the first comes back at once: its return must not be
  // stored before its departure.
  for (int device = 0; device < kLeavingServers; ++device) {
    SearchFinder().PostDeviceDisappeared(LeavingUdn(device).c_str());
  }
  SearchFinder().PostDeviceAppeared(LeavingUdn(0).c_str());
  // The first departure is refused for three rounds of its retries before the lock
  // goes.
  ASSERT_TRUE(WaitFor([&] { return recorder_.BusyTries() >= busyBefore + 3 * 3; }));
  EXPECT_TRUE(host_.Calls().empty());
  writer->Release();
  ASSERT_TRUE(Drain());

  Texts expected;
  for (int device = 0; device < kLeavingServers; ++device)
    expected.push_back(L"removed " + LeavingUdn(device));
  expected.push_back(L"updated " + LeavingUdn(0));
  EXPECT_EQ(host_.Calls(), expected);
  EXPECT_EQ(ServerCell(database_, "uuid:busy-0", "status"), "1");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl WHERE status = 0"), "4");
  const std::string said = testing::internal::GetCapturedStderr();
#if !defined(_WIN32)
  // At the level "warnings" only the change that waited is said: that it waits, and
  // that it was stored.
  EXPECT_THAT(said, HasSubstr("tevds: warning: the departure of uuid:busy-0 is not stored yet: "
                              "database is locked (SQLite result 5) after 3 tries 20 ms apart; "
                              "it is tried again until it is stored or the search stops\n"));
  EXPECT_THAT(said, HasSubstr("tevds: warning: the departure of uuid:busy-0 was stored after "));
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.compare(0, 16, "tevds: warning: "), 0) << line;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Writers, BusyDatabaseScenarioTest,
                         testing::Values(BusyCase{"DELETE", "local"}, BusyCase{"DELETE", "process"},
                                         BusyCase{"WAL", "local"}, BusyCase{"WAL", "process"}),
                         [](const testing::TestParamInfo<BusyCase>& info) {
                           return std::string(info.param.journal) + "_" + info.param.writer;
                         });

}  // namespace
