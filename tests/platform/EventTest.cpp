/*
 * Checks event objects through the Win32 calls: initial state, automatic and manual reset, signals
 * between threads, refused arguments, reuse of handle values and creation without memory. A wait
 * with time-out 0 serves as a poll, but on an auto-reset event a successful poll also takes the
 * signal, so the order of the waits matters. Threads are joined before their results are read and
 * before the events they use go out of scope.
 */
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "tests/platform/ScopedHandle.h"
#include "tests/support/fakes/AllocationFailure.h"

namespace {

// The two waits are the answers expected from two polls in a row, with nothing setting the event
// in between.
struct EventCase {
  bool manualReset;
  bool initial;
  DWORD firstWait;
  DWORD secondWait;
};

void PrintTo(const EventCase& value, std::ostream* out) {
  *out << (value.manualReset ? "manual" : "auto") << (value.initial ? " set" : " clear");
}

class InitialStateTest : public testing::TestWithParam<EventCase> {};

TEST_P(InitialStateTest, TwoPollsSeeTheInitialStateAndAutoReset) {
  ScopedHandle event(NewEvent(GetParam().manualReset, GetParam().initial));
  ASSERT_NE(event.Get(), nullptr);
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), GetParam().firstWait);
  // Differs from the first answer only for an auto-reset event created set: the first poll takes
  // the signal, so this one gets WAIT_TIMEOUT.
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), GetParam().secondWait);
}

INSTANTIATE_TEST_SUITE_P(Events, InitialStateTest,
                         testing::Values(EventCase{true, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
                                         EventCase{false, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                         EventCase{true, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                         EventCase{false, false, WAIT_TIMEOUT, WAIT_TIMEOUT}));

TEST(AutoResetEventTest, OneSetReleasesExactlyOneOfTwoWaiters) {
  ScopedHandle event(NewEvent(false, false));
  DWORD results[2] = {0, 0};
  std::vector<std::thread> waiters;
  for (DWORD& result : results) {
    // The time-out has to be finite: one of the two waiters is never released, and with INFINITE
    // its join would hang. Each thread writes an array element of its own, so the results need no
    // lock.
    waiters.emplace_back([&event, &result] { result = WaitForSingleObject(event.Get(), 300); });
  }
  // No waiter need be waiting yet: the event stays set until one wait takes it, and the other then
  // finds it clear.
  ASSERT_TRUE(SetEvent(event.Get()));
  for (auto& waiter : waiters) waiter.join();
  // Each comparison adds 0 or 1, so the sums check how many waiters were released without saying
  // which.
  EXPECT_EQ((results[0] == WAIT_OBJECT_0) + (results[1] == WAIT_OBJECT_0), 1);
  EXPECT_EQ((results[0] == WAIT_TIMEOUT) + (results[1] == WAIT_TIMEOUT), 1);
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
}

TEST(ManualResetEventTest, ReleasesEveryWaiterAndStaysSetUntilReset) {
  ScopedHandle event(NewEvent(true, false));
  DWORD results[4] = {};
  std::vector<std::thread> waiters;
  for (DWORD& result : results) {
    // INFINITE can be used here because the event stays set: a thread that begins its wait after
    // SetEvent passes as well.
    waiters.emplace_back(
        [&event, &result] { result = WaitForSingleObject(event.Get(), INFINITE); });
  }
  ASSERT_TRUE(SetEvent(event.Get()));
  for (auto& waiter : waiters) waiter.join();
  for (DWORD result : results) EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event.Get()));
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
}

// Two threads hand a turn back and forth; a lost wake-up would stall the exchange.
TEST(AutoResetEventTest, PingPongLosesNoSignal) {
  ScopedHandle ping(NewEvent(false, false));
  ScopedHandle pong(NewEvent(false, false));
  constexpr int kRounds = 2000;
  // Needs no lock: only the partner changes it, and it is read after the join.
  int answered = 0;
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The time-out turns a lost signal into a wrong count: both sides give up after ten seconds
      // and the join returns.
      if (WaitForSingleObject(ping.Get(), 10000) != WAIT_OBJECT_0) return;
      ++answered;
      SetEvent(pong.Get());
    }
  });
  int rounds = 0;
  // Declared outside the loop so that the number of completed rounds is still known after a break.
  for (; rounds < kRounds; ++rounds) {
    SetEvent(ping.Get());
    if (WaitForSingleObject(pong.Get(), 10000) != WAIT_OBJECT_0) break;
  }
  partner.join();
  EXPECT_EQ(rounds, kRounds);
  EXPECT_EQ(answered, kRounds);
}

TEST(EventTest, NamedEventsAreRefused) {
#if defined(_WIN32)
  GTEST_SKIP() << "Linux only: its platform layer implements unnamed events alone";
#endif
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"Global\\name"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(EventTest, SetAndResetRefuseInvalidHandles) {
  ScopedHandle closed(NewEvent(true, false));
  // Keeps the value beyond the close. No event may be made between here and the loop, as it could
  // be given this same value and make the handle valid again.
  HANDLE stale = closed.Get();
  ASSERT_TRUE(closed.Close());
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), stale}) {
    SetLastError(0);
    EXPECT_FALSE(SetEvent(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(ResetEvent(handle));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(CloseHandleTest, SecondCloseAndNullFail) {
  HANDLE event = NewEvent(true, false);
  EXPECT_TRUE(CloseHandle(event));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(nullptr));
}

// As on Windows, the value of the handle closed last is the next one handed out, so
// a stale handle reaches the new object.
TEST(CloseHandleTest, AClosedHandlesValueIsHandedOutAgain) {
  HANDLE first = NewEvent(true, false);
  ASSERT_TRUE(CloseHandle(first));
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
  ScopedHandle second(NewEvent(true, false));
  ASSERT_EQ(second.Get(), first);
  EXPECT_TRUE(SetEvent(first));
  EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_OBJECT_0);
}

// As on Windows, an event that cannot be made for want of memory is a null handle
// with ERROR_NOT_ENOUGH_MEMORY, at whichever allocation (the object, its entry in
// the handle table) memory runs out: never an exception out of CreateEventW.
TEST(EventTest, CreationOutOfMemoryGivesNullWithErrorNotEnoughMemory) {
  // Lets the first allocation fail, then the second and so on, until a pass in which none failed
  // shows that each has had its turn. The limit of 100 ends the test should that pass never come.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, 100);
    HANDLE event = nullptr;
    DWORD error = 0;
    bool failed = false;
    {
      // Confined to this block, with the results copied out, so that the checks below, which may
      // allocate themselves, run after it is gone.
      AllocationFailure failure(nth);
      SetLastError(0);
      event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      error = GetLastError();
      failed = failure.Failed();
    }
    ScopedHandle made(event);
    if (!failed) {
      EXPECT_NE(event, nullptr);
      break;
    }
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  }
}

}  // namespace
