/*
 * Checks the Windows runtime calls used through the platform header: parsing a number, the last
 * error, critical sections and interlocked counters. Parsing runs from a table of texts, while the
 * other tests start real threads, where a lost update would show as a wrong total.
 */
#include <atomic>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/Platform.h"

namespace {

// Parsing skips leading white space, takes one sign and stops at the first character that is no
// digit, so 12abc gives 12 and "- 3" gives 0.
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

TEST(LastErrorTest, IsKeptPerThread) {
  // Starts as 1 so that the ERROR_SUCCESS expected later must have been read by the new thread.
  DWORD seen = 1;
  std::atomic<bool> done{false};
  std::thread other([&seen, &done] {
    seen = GetLastError();
    SetLastError(ERROR_MORE_DATA);
    done = true;
  });
  SetLastError(ERROR_ACCESS_DENIED);
  // Read before join(), which itself may set the calling thread's last error.
  while (!done) std::this_thread::yield();
  const DWORD mine = GetLastError();
  other.join();
  EXPECT_EQ(seen, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(mine, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // Would block forever if the section were not recursive. Each entry needs its own leave, or the
  // threads below could never get in.
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);

  // A plain long, so only the section protects the increments.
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
  // The count starts from the -1 left above: -1 + 2 * 10000 = 19999.
  EXPECT_EQ(value, 19999);
}

}  // namespace
