#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/HostName.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "upnp/IdentityHeaders.h"

namespace {

using testing::ElementsAre;
using Op = FakeFinder::Op;
using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

const wchar_t kPhysical[] = L"X-AV-Physical-Unit-Info";
const wchar_t kClient[] = L"X-AV-Client-Info";

// The test machine's name as the system gives it, up to its first dot; the tests
// assume a plain ASCII name.
std::wstring MachineName() {
  std::string label = LocalHostName();
  // Without a dot, find gives npos and substr keeps the whole name.
  label = label.substr(0, label.find('.'));
  // Widens byte by byte, which is right only for ASCII.
  return std::wstring(label.begin(), label.end());
}

class SetIdentityHeadersTest : public testing::Test {
 protected:
  // Hands the routine a reference of its own, as its callers do.
  void Run() {
    // The routine releases the reference it is given. This one pays for that, so the fixture's own
    // reference survives and RefCount is 1 again afterwards.
    finder->AddRef();
    SetIdentityHeaders(finder.Get());
  }

  RegistryFile registry;
  ComPtr<FakeFinder> finder = FakeFinder::Create();
};

TEST_F(SetIdentityHeadersTest, SetsBothHeadersOnSetBThenOnSetA) {
  Run();
  const std::wstring host = MachineName();
  // Set B must be completed before set A is asked for; StopCase's counts rest on the same order.
  EXPECT_THAT(finder->Log(), ElementsAre(L"GetHeaderSetB", L"GetHeaderSetA"));
  // The vector comparison also fixes the order within a set: the physical unit header first, then
  // the client header, and no third one.
  Headers both = {{kPhysical, L"pa=\"" + host + L"\""},
                  {kClient, L"av=5.0;hn=\"" + host +
                                L"\";cn=\"Velmor Corporation\";mn=\"Velmor Linkhaven SDK\";"
                                L"mv=\"1.0.00\";"}};
  EXPECT_EQ(finder->HeaderSetB().Headers(), both);
  EXPECT_EQ(finder->HeaderSetA().Headers(), both);
  EXPECT_EQ(finder->RefCount(), 1u) << "the routine released its reference";
}

TEST_F(SetIdentityHeadersTest, AbsentSettingsTakeTheirDefaults) {
  // An empty string is a present setting, so it must not be replaced by the default 1.0.00.
  registry.SetString(L"avmv", L"");
  IdentitySettings settings = ReadIdentitySettings();
  EXPECT_EQ(settings.version, L"5.0");
  EXPECT_EQ(settings.companyName, L"Velmor Corporation");
  EXPECT_EQ(settings.modelName, L"Velmor Linkhaven SDK");
  EXPECT_EQ(settings.modelVersion, L"") << "present but empty";
}

TEST_F(SetIdentityHeadersTest, BuildsTheValuesFromTheSettingsAndTheHostName) {
  registry.SetString(L"avver", L"");
  // A value of the wrong type counts as absent: the DWORD leaves cn at its default, while the
  // empty avver string gives "av=;".
  registry.SetDword(L"avcn", 7);
  registry.SetString(L"avmn", L"Model");
  Run();
  EXPECT_EQ(
      finder->HeaderSetA().Header(kClient),
      L"av=;hn=\"" + MachineName() + L"\";cn=\"Velmor Corporation\";mn=\"Model\";mv=\"1.0.00\";");
}

TEST_F(SetIdentityHeadersTest, TheHostNameIsTheComputersDnsName) {
  EXPECT_EQ(ReadDnsHostName(), MachineName());
}

// Where the routine stops: the calls before the failure keep their effect, the later
// ones are not made.
struct StopCase {
  const char* what;
  // A plain function pointer, so the lambdas in the cases cannot capture anything.
  void (*script)(FakeFinder&);
  int setBCalls;  // SetHeader calls on each set
  // Headers left in the set. A failed call is counted but stores nothing, so a failure of the
  // second call means 2 calls and 1 kept.
  size_t setBKept;
  bool askedForSetA;
  int setACalls;
  size_t setAKept;
};

void PrintTo(const StopCase& value, std::ostream* out) { *out << value.what; }

class SetIdentityHeadersStopTest : public SetIdentityHeadersTest,
                                   public testing::WithParamInterface<StopCase> {};

TEST_P(SetIdentityHeadersStopTest, StopsAtTheFirstFailure) {
  // The failure must be set up before Run, which makes all the calls at once.
  GetParam().script(*finder.Get());
  Run();
  EXPECT_EQ(finder->HeaderSetB().CallCount(), GetParam().setBCalls);
  EXPECT_EQ(finder->HeaderSetB().Headers().size(), GetParam().setBKept);
  EXPECT_EQ(finder->CallCount(Op::kGetHeaderSetA), GetParam().askedForSetA ? 1 : 0);
  EXPECT_EQ(finder->HeaderSetA().CallCount(), GetParam().setACalls);
  EXPECT_EQ(finder->HeaderSetA().Headers().size(), GetParam().setAKept);
  std::vector<FakeHeaderSet::Call> calls = finder->HeaderSetB().Calls();
  // When GetHeaderSetB fails or gives no set, there is no first call to look at.
  if (!calls.empty()) {
    EXPECT_EQ(calls[0].name, FakeText(kPhysical));
  }
  // Holds for every stop point, so an early return must release the finder too.
  EXPECT_EQ(finder->RefCount(), 1u) << "the routine released its reference";
}

// The cases follow the order of the routine's calls, so the expected counts grow down the list. A
// failing GetHeaderSetA still has askedForSetA true, because the request itself was made.
INSTANTIATE_TEST_SUITE_P(
    Failures, SetIdentityHeadersStopTest,
    testing::Values(
        StopCase{"GetHeaderSetB fails", [](FakeFinder& f) { f.Fail(Op::kGetHeaderSetB, E_FAIL); },
                 0, 0, false, 0, 0},
        StopCase{"GetHeaderSetB gives no set",
                 [](FakeFinder& f) { f.ReturnNull(Op::kGetHeaderSetB); }, 0, 0, false, 0, 0},
        StopCase{"the first SetHeader on B fails",
                 [](FakeFinder& f) { f.HeaderSetB().FailNth(1, E_FAIL); }, 1, 0, false, 0, 0},
        StopCase{"the second SetHeader on B fails",
                 [](FakeFinder& f) { f.HeaderSetB().FailNth(2, E_FAIL); }, 2, 1, false, 0, 0},
        StopCase{"GetHeaderSetA fails", [](FakeFinder& f) { f.Fail(Op::kGetHeaderSetA, E_FAIL); },
                 2, 2, true, 0, 0},
        StopCase{"the first SetHeader on A fails",
                 [](FakeFinder& f) { f.HeaderSetA().FailNth(1, E_FAIL); }, 2, 2, true, 1, 0},
        StopCase{"the second SetHeader on A fails",
                 [](FakeFinder& f) { f.HeaderSetA().FailNth(2, E_FAIL); }, 2, 2, true, 2, 1}));

TEST(SetIdentityHeadersNullTest, ANullFinderIsAccepted) {
  RegistryFile registry;
  // Passes if the call returns; there is no finder to inspect.
  SetIdentityHeaders(nullptr);
}

}  // namespace
