// What a host learns from the diagnostics output when its search does nothing: each
// fault of its set-up says why, when the host turned the output on, and nothing is
// said when it did not.
#include <gmock/gmock.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <string>

#include "api/DeviceSearcher.h"
#include "gtest/gtest.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/Utf8.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const wchar_t kDiagnosticsKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Diagnostics";

// A fault of the host's set-up, made before the search starts (again and again:
// making it twice makes it once).
struct SetUpFault {
  const char* name;
  std::function<void(RegistryFile*, std::unique_ptr<FakeComponent>*, const TempDir&)> make;
  std::vector<std::string> said;
  // What is said at the level "warnings", which keeps to the changes not stored:
  // nothing for the faults that store nothing wrong.
  std::vector<std::string> warned;
};

void PrintTo(const SetUpFault& fault, std::ostream* out) { *out << fault.name; }

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

const SetUpFault kFaults[] = {
    {"NoComponent",
     [](RegistryFile*, std::unique_ptr<FakeComponent>* component, const TempDir&) {
       component->reset();
     },
     {"tevds: the device finder cannot be created: no UPnP control-point component is "
      "registered (REGDB_E_CLASSNOTREG; on Linux the host calls CpRegisterComponent first): "
      "the search has ended\n"},
     {}},
    {"FinderFails",
     [](RegistryFile*, std::unique_ptr<FakeComponent>* component, const TempDir&) {
       (*component)->FailCreation(E_OUTOFMEMORY);
     },
     {"tevds: the device finder cannot be created (CoCreateInstance 0x8007000E): the search "
      "has ended\n"},
     {}},
    {"SearchCannotBegin",
     [](RegistryFile*, std::unique_ptr<FakeComponent>* component, const TempDir&) {
       (*component)->ForEachFinder([](FakeFinder& finder) {
         finder.Fail(FakeFinder::Op::kBeginSearch, E_FAIL);
       });
     },
     {"tevds: the device finder cannot search (BeginSearch 0x80004005): the search has ended\n"},
     {}},
    {"MissingDatabase",
     [](RegistryFile* registry, std::unique_ptr<FakeComponent>*, const TempDir& folder) {
       registry->SetStringUnder(RegistryFile::kDatabaseKey, L"Path", Wide(folder.File("no.db")));
     },
     {"cannot open the database /",
      "/no.db: unable to open database file (it must exist; it is "
      "never created)\n",
      "tevds: the database cannot be opened (SQLite result 14): no device can be recorded. It "
      "must exist with the tables server_tbl and server_capability_tbl "
      "(share/tevds/server.sql).\n"},
     {"tevds: warning: the search's first statement (every recorded device absent until seen "
      "again) was not stored: unable to open database file (SQLite result 14)\n"}},
    {"DatabaseWithoutTables",
     [](RegistryFile* registry, std::unique_ptr<FakeComponent>*, const TempDir& folder) {
       SqliteConnection(folder.File("empty.db"), true, 0)
           .Exec("CREATE TABLE IF NOT EXISTS other (x)");
       registry->SetStringUnder(RegistryFile::kDatabaseKey, L"Path", Wide(folder.File("empty.db")));
     },
     {"tevds: the database refused the search's first statement (SQLite result 1): no device "
      "can be recorded."},
     {"tevds: warning: the search's first statement (every recorded device absent until seen "
      "again) was not stored: SQL logic error (SQLite result 1)\n"}},
    {"SettingOfTheWrongType",
     [](RegistryFile* registry, std::unique_ptr<FakeComponent>*, const TempDir&) {
       registry->SetString(L"dbrc", L"5");
     },
     {"tevds: the setting \"dbrc\" of HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA "
      "Media plus\\Platform\\TEVDsDLL has the registry type 1 where a number (REG_DWORD) "
      "belongs: its default applies\n"},
     {}},
};

class DiagnosticsTest : public testing::TestWithParam<SetUpFault> {
 protected:
  DiagnosticsTest() : component_(std::make_unique<FakeComponent>()) {}

  // What the library said on standard error during one search, StartSearch to
  // StopSearch, with the output set to `output` (none: left unset) and the level to
  // `level`.
  std::string SaidDuringASearch(const wchar_t* output, const wchar_t* level = L"") {
    RegistryFile::HostValue diagnostics(kDiagnosticsKey, L"Output", output);
    RegistryFile::HostValue diagnosticsLevel(kDiagnosticsKey, L"Level", level);
    GetParam().make(&registry_, &component_, folder_);
    testing::internal::CaptureStderr();
    {
      DeviceSearcher searcher;
      // The worker's start-up runs whole even when the stop comes at once, and the
      // stop waits for the worker.
      EXPECT_EQ(searcher.StartSearch(nullptr), 0);
      EXPECT_EQ(searcher.StopSearch(), 0);
    }
    return testing::internal::GetCapturedStderr();
  }

  RegistryFile registry_;
  TestDatabase database_;
  TempDir folder_;
  std::unique_ptr<FakeComponent> component_;
};

TEST_P(DiagnosticsTest, SaysWhyTheSearchDoesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: there OutputDebugStringW writes to standard error; on Windows "
                  "only a debugger sees it";
#endif
  const std::string said = SaidDuringASearch(L"stderr");
  for (const std::string& part : GetParam().said) EXPECT_THAT(said, HasSubstr(part));
}

TEST_P(DiagnosticsTest, SaysNothingWhenOff) {
  for (const wchar_t* output : {L"", L"off"}) EXPECT_EQ(SaidDuringASearch(output), "");
}

TEST_P(DiagnosticsTest, SaysOnlyTheChangesNotStoredAtTheLevelOfWarnings) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: there OutputDebugStringW writes to standard error";
#endif
  const std::string said = SaidDuringASearch(L"stderr", L"warnings");
  for (const std::string& part : GetParam().warned) EXPECT_THAT(said, HasSubstr(part));
  // The database component's own line on a file it cannot open is said whatever the
  // level; the library's explanations are not.
  EXPECT_THAT(said, Not(HasSubstr("tevds: the ")));
  if (GetParam().warned.empty()) {
    EXPECT_EQ(said, "");
  }
}

#if !defined(_WIN32)
// A host that reads the lines itself names a descriptor of its own, such as a pipe:
// they go there and nowhere else. A malformed name sends them nowhere.
TEST(DiagnosticsOutputTest, GoesToTheDescriptorTheHostNames) {
  RegistryFile registry;
  TestDatabase database;
  FakeComponent component;
  registry.SetString(L"dbrc", L"5");
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  const std::wstring descriptor = L"fd:" + std::to_wstring(ends[1]);
  for (const std::wstring& output : {descriptor, std::wstring(L"fd:"), descriptor + L"x",
                                     std::wstring(L"fd:-1"), std::wstring(L"fd:99999999999")}) {
    SCOPED_TRACE(Utf8(output));
    RegistryFile::HostValue diagnostics(kDiagnosticsKey, L"Output", output);
    testing::internal::CaptureStderr();
    {
      DeviceSearcher searcher;
      EXPECT_EQ(searcher.StartSearch(nullptr), 0);
      EXPECT_EQ(searcher.StopSearch(), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    char buffer[4096];
    const ssize_t got = read(ends[0], buffer, sizeof(buffer));
    const std::string read = got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
    if (output == descriptor) {
      EXPECT_THAT(read, HasSubstr("tevds: the setting \"dbrc\" of "));
    } else {
      EXPECT_EQ(read, "");
    }
  }
  close(ends[0]);
  close(ends[1]);
}
#endif

// Two searchers of one host, A and B, each with its own finder of the fake component,
// and a setting of the wrong type that only a media server's arrival reads ("aec"):
// what each searcher says is its own. A step of a case starts a searcher, hands it an
// arrival (the setting's line is said once a search), or sets the level that the
// searchers started after it read.
enum class Step { StartA, StartB, ArrivalA, ArrivalB, LevelWarnings, LevelAll };

struct TwoSearchersCase {
  const char* name;
  std::vector<Step> steps;
  // How often the setting's line is said in all.
  size_t said;
};

void PrintTo(const TwoSearchersCase& c, std::ostream* out) { *out << c.name; }

const TwoSearchersCase kTwoSearchersCases[] = {
    // B's start forgets nothing of A's, and A's line does not keep B's back.
    {"NeitherSilencesTheOther", {Step::StartA, Step::StartB, Step::ArrivalA, Step::ArrivalB}, 2},
    {"AStartElsewhereRepeatsNothing",
     {Step::StartA, Step::ArrivalA, Step::StartB, Step::ArrivalA},
     1},
    // A search keeps the level it started with, whatever another search read later.
    {"WarningsOnlyStaysSo",
     {Step::LevelWarnings, Step::StartA, Step::LevelAll, Step::StartB, Step::ArrivalA},
     0},
    {"AllStaysSo", {Step::StartA, Step::LevelWarnings, Step::StartB, Step::ArrivalA}, 1},
};

class TwoSearchersTest : public testing::TestWithParam<TwoSearchersCase> {
 protected:
  TwoSearchersTest() {
    registry_.SetString(L"aec", L"1");
    registry_.SetStringUnder(kDiagnosticsKey, L"Output", L"stderr");
    component_.ForEachFinder(
        [](FakeFinder& finder) { finder.AddDevice(FakeDevice::MediaServer(kUdn)); });
  }

  // Starts searcher `index`; it takes the next finder of the component.
  void Start(size_t index) {
    ASSERT_EQ(searchers_[index].StartSearch(nullptr), 0);
    ASSERT_TRUE(component_.WaitForFinders(started_ + 1));
    finderOf_[index] = started_++;
    ASSERT_TRUE(component_.Finder(finderOf_[index]).WaitForConnections(1));
  }

  // Hands searcher `index` an arrival and waits until it has been handled: the item
  // behind it has been taken up.
  void Arrive(size_t index) {
    FakeFinder& finder = component_.Finder(finderOf_[index]);
    const int lookups = finder.CallCount(FakeFinder::Op::kLookupDevice);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(finder.RaiseDeviceAppeared(kUdn), S_OK);
    ASSERT_TRUE(finder.WaitForCalls(FakeFinder::Op::kLookupDevice, lookups + 2));
  }

  void Run(Step step) {
    switch (step) {
      case Step::StartA:
        return Start(0);
      case Step::StartB:
        return Start(1);
      case Step::ArrivalA:
        return Arrive(0);
      case Step::ArrivalB:
        return Arrive(1);
      case Step::LevelWarnings:
        return registry_.SetStringUnder(kDiagnosticsKey, L"Level", L"warnings");
      case Step::LevelAll:
        return registry_.SetStringUnder(kDiagnosticsKey, L"Level", L"");
    }
  }

  static constexpr const wchar_t* kUdn = L"uuid:two-searchers";
  RegistryFile registry_;
  TestDatabase database_;
  FakeComponent component_;
  DeviceSearcher searchers_[2];
  size_t finderOf_[2] = {0, 0};
  size_t started_ = 0;
};

TEST_P(TwoSearchersTest, EachSaysItsOwnLines) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: there OutputDebugStringW writes to standard error";
#endif
  testing::internal::CaptureStderr();
  for (const Step step : GetParam().steps) {
    Run(step);
    if (testing::Test::HasFatalFailure()) break;
  }
  for (DeviceSearcher& searcher : searchers_) searcher.StopSearch();
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string line = "tevds: the setting \"aec\" of ";
  size_t count = 0;
  for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, GetParam().said) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoSearchersTest, testing::ValuesIn(kTwoSearchersCases),
                         [](const testing::TestParamInfo<TwoSearchersCase>& info) {
                           return info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(EveryFault, DiagnosticsTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<SetUpFault>& info) {
                           return info.param.name;
                         });

}  // namespace
