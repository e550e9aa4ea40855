#include <errno.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/Platform.h"

namespace {

struct Parse {
  const wchar_t* text;
  long value;
};

void PrintTo(const Parse& value, std::ostream* out) { *out << testing::PrintToString(value.text); }

class WtolTest : public testing::TestWithParam<Parse> {};

TEST_P(WtolTest, ParsesLikeTheWindowsRuntime) {
  EXPECT_EQ(_wtol(GetParam().text), GetParam().value) << GetParam().text;
}

// `long` has the 32-bit range of Windows: overflow saturates there.
INSTANTIATE_TEST_SUITE_P(Texts, WtolTest,
                         testing::Values(Parse{L"42", 42}, Parse{L" \t\n-17", -17}, Parse{L"+5", 5},
                                         Parse{L"12abc", 12}, Parse{L"abc", 0}, Parse{L"", 0},
                                         Parse{L"- 3", 0}, Parse{L"2147483647", 2147483647},
                                         Parse{L"2147483648", 2147483647},
                                         Parse{L"-2147483648", -2147483647L - 1},
                                         Parse{L"-99999999999999999999", -2147483647L - 1}));

struct Format {
  long value;
  int radix;
  const wchar_t* text;
};

void PrintTo(const Format& value, std::ostream* out) {
  *out << value.value << " radix " << value.radix;
}

class LtowTest : public testing::TestWithParam<Format> {};

TEST_P(LtowTest, WritesDigits) {
  wchar_t buffer[40];
  ASSERT_EQ(_ltow_s(GetParam().value, buffer, 40, GetParam().radix), 0);
  EXPECT_STREQ(buffer, GetParam().text);
  if (GetParam().value >= 0) {
    ASSERT_EQ(_ultow_s(static_cast<unsigned long>(GetParam().value), buffer, 40, GetParam().radix),
              0);
    EXPECT_STREQ(buffer, GetParam().text);
  }
}

// Only radix 10 writes a sign; other radixes show the 32-bit two's complement.
INSTANTIATE_TEST_SUITE_P(Values, LtowTest,
                         testing::Values(Format{0, 10, L"0"}, Format{255, 16, L"ff"},
                                         Format{5, 2, L"101"}, Format{35, 36, L"z"},
                                         Format{-42, 10, L"-42"}, Format{-1, 16, L"ffffffff"},
                                         Format{-2147483647L - 1, 10, L"-2147483648"},
                                         Format{4294967295L, 10, L"4294967295"}));

TEST(LtowLimitsTest, BufferMustHoldDigitsSignAndNul) {
  wchar_t buffer[6] = L"xxxxx";
  EXPECT_EQ(_ultow_s(12345, buffer, 5, 10), ERANGE);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(_ultow_s(12345, buffer, 6, 10), 0);
  EXPECT_STREQ(buffer, L"12345");
  EXPECT_EQ(_ltow_s(-1234, buffer, 5, 10), ERANGE);
  EXPECT_EQ(_ltow_s(-1234, buffer, 6, 10), 0);
  EXPECT_STREQ(buffer, L"-1234");
}

TEST(LtowLimitsTest, InvalidArgumentsGiveEinval) {
  wchar_t buffer[8] = L"xx";
  EXPECT_EQ(_ultow_s(1, nullptr, 8, 10), EINVAL);
  EXPECT_EQ(_ultow_s(1, buffer, 0, 10), EINVAL);
  EXPECT_EQ(_ultow_s(1, buffer, 8, 1), EINVAL);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(_ltow_s(1, buffer, 8, 37), EINVAL);
}

TEST(LastErrorTest, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 1;
  std::thread other([&seen] {
    seen = GetLastError();
    SetLastError(ERROR_MORE_DATA);
  });
  other.join();
  EXPECT_EQ(seen, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);

  long total = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      EnterCriticalSection(&section);
      ++total;
      LeaveCriticalSection(&section);
    }
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(total, 20000);
  DeleteCriticalSection(&section);
}

TEST(InterlockedTest, ReturnsResultingValueUnderConcurrency) {
  LONG volatile value = 0;
  EXPECT_EQ(InterlockedIncrement(&value), 1);
  EXPECT_EQ(InterlockedDecrement(&value), 0);
  EXPECT_EQ(InterlockedDecrement(&value), -1);
  auto work = [&value] {
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&value);
  };
  std::thread first(work), second(work);
  first.join();
  second.join();
  EXPECT_EQ(value, 19999);
}

}  // namespace
