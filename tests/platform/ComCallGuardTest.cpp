// The guard of every method that another module calls: its body's answer passes
// through, and nothing it throws leaves the guard.
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "gtest/gtest.h"
#include "platform/ComCallGuard.h"

namespace {

struct GuardCase {
  const char* name;
  std::function<HRESULT()> body;
  HRESULT answer;
};

const GuardCase kGuardCases[] = {
    {"Success", [] { return S_OK; }, S_OK},
    {"AFailureOfItsOwn", [] { return E_INVALIDARG; }, E_INVALIDARG},
    {"OutOfMemory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY},
    {"AThreadNotStarted",
     []() -> HRESULT {
       throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
     },
     E_UNEXPECTED},
    {"ALogicError", []() -> HRESULT { throw std::out_of_range("index"); }, E_UNEXPECTED},
    {"ANonStandardException", []() -> HRESULT { throw 42; }, E_UNEXPECTED},
};

class ComCallGuardTest : public testing::TestWithParam<GuardCase> {};

TEST_P(ComCallGuardTest, AnswersTheBodysResultOrWhatItThrewAsAnHresult) {
  EXPECT_EQ(GuardComCall(GetParam().body), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Bodies, ComCallGuardTest, testing::ValuesIn(kGuardCases),
                         [](const testing::TestParamInfo<GuardCase>& info) {
                           return info.param.name;
                         });

// A result of another kind: the two values the caller gave.
TEST(GuardCallTest, AnswersTheCallersValuesForWhatTheBodyThrew) {
  EXPECT_EQ(GuardCall(7, 2, [] { return 0; }), 0);
  EXPECT_EQ(GuardCall(7, 2, []() -> int { throw std::bad_alloc(); }), 7);
  EXPECT_EQ(GuardCall(7, 2, []() -> int { throw std::runtime_error("x"); }), 2);
}

}  // namespace
