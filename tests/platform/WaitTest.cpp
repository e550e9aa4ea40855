/*
 * Checks WaitForSingleObject and WaitForMultipleObjects on events: which index is returned, which
 * events a wait consumes, when it times out and which arguments it refuses. The tests rely on the
 * two event kinds: a successful wait resets an auto-reset event, while a manual-reset one stays
 * set. Waits with a zero timeout therefore serve as probes, but probing a set auto-reset event
 * also takes its signal, so the order of the checks matters.
 */
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "tests/platform/ScopedHandle.h"

namespace {

TEST(WaitForMultipleObjectsTest, AnyReturnsLowestSignalledAndAcquiresOnlyIt) {
  ScopedHandle first(NewEvent(false, false));
  ScopedHandle second(NewEvent(false, true));
  ScopedHandle third(NewEvent(false, true));
  const HANDLE handles[] = {first.Get(), second.Get(), third.Get()};
  // `first` is unset, so the lowest signalled index is 1. The probes that follow show that
  // `second` was consumed and `third` was not; the probe of `third` then takes its signal, which
  // is why the last wait finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(third.Get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjectsTest, AnyTimesOutNoEarlierThanAsked) {
  ScopedHandle first(NewEvent(true, false));
  ScopedHandle second(NewEvent(false, false));
  const HANDLE handles[] = {first.Get(), second.Get()};
  // Taken before the wait begins, so the measured time covers all of it; the steady clock is not
  // moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(WaitForMultipleObjectsTest, AnyWakesForSignalFromAnotherThread) {
  ScopedHandle first(NewEvent(false, false));
  ScopedHandle second(NewEvent(false, false));
  const HANDLE handles[] = {first.Get(), second.Get()};
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForMultipleObjects(2, handles, FALSE, INFINITE); });
  // The signal may come before or during the wait. An auto-reset event stays set until a wait
  // takes it, so both orders give index 1.
  ASSERT_TRUE(SetEvent(second.Get()));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjectsTest, AllNeedsEverySignalAndTakesNothingBefore) {
  ScopedHandle first(NewEvent(false, true));
  ScopedHandle second(NewEvent(false, false));
  ScopedHandle manual(NewEvent(true, true));
  const HANDLE handles[] = {first.Get(), second.Get(), manual.Get()};
  // Two of the three are set, but `second` is not, so the wait runs out its 20 ms and must consume
  // neither.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(first.Get(), 0), WAIT_OBJECT_0);  // still set; now taken

  // Needed again because the probe above took the signal; without it the wait-all below could
  // never complete.
  ASSERT_TRUE(SetEvent(first.Get()));
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForMultipleObjects(3, handles, TRUE, INFINITE); });
  ASSERT_TRUE(SetEvent(second.Get()));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first.Get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(second.Get(), 0), WAIT_TIMEOUT);
  // Still signalled after the successful wait-all, since only the auto-reset events are reset by
  // it.
  EXPECT_EQ(WaitForSingleObject(manual.Get(), 0), WAIT_OBJECT_0);
}

TEST(WaitTest, InvalidHandlesFail) {
  ScopedHandle valid(NewEvent(true, true));
  ScopedHandle closed(NewEvent(true, true));
  // Copied before Close, which sets the wrapper's own handle to null; the old value is what the
  // test needs.
  HANDLE stale = closed.Get();
  ASSERT_TRUE(closed.Close());
  const HANDLE unknown = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7fff0000));
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), stale, unknown}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Even when a valid handle before it is signalled.
    const HANDLE handles[] = {valid.Get(), bad};
    for (BOOL all : {FALSE, TRUE}) {
      SetLastError(0);
      // INFINITE shows that the refusal comes from checking the handles, not from a timeout. In
      // the wait-any case the signalled `valid` at index 0 must not hide the bad handle behind it.
      EXPECT_EQ(WaitForMultipleObjects(2, handles, all, INFINITE), WAIT_FAILED);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
  }
}

TEST(WaitTest, BadCountOrArrayFails) {
  std::vector<HANDLE> handles;
  // A deque because ScopedHandle can be neither copied nor moved: emplace_back on a deque leaves
  // the existing elements in place, where a growing vector would have to relocate them.
  std::deque<ScopedHandle> events;
  // The `<=` is deliberate: it makes one handle more than the maximum, so the over-limit call
  // below has a full array of valid handles and only its count is wrong.
  for (int i = 0; i <= MAXIMUM_WAIT_OBJECTS; ++i) {
    handles.push_back(NewEvent(true, true));
    events.emplace_back(handles.back());
  }
  EXPECT_EQ(WaitForMultipleObjects(0, handles.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, handles.data(), FALSE, 0),
            WAIT_FAILED);
  // Every event is set, so the largest permitted count succeeds even as a wait-all with no
  // timeout.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, handles.data(), TRUE, 0), WAIT_OBJECT_0);
}

}  // namespace
