/*
 * Checks how threads started with _beginthreadex behave through their handles: when a handle
 * becomes signalled, what suspending, resuming and closing do, and that thread ids are distinct.
 * Several tests share a ThreadState with the thread they start, which runs TestThread on it. The
 * test sets `release` to let a held thread finish, then waits on the thread handle or on `done`.
 * That state lives on the test's stack, so one of these waits has to come before the test body
 * ends.
 */
#include <atomic>
#include <thread>

#include "gtest/gtest.h"
#include "platform/Platform.h"
#include "tests/platform/CountingObject.h"
#include "tests/platform/ScopedHandle.h"

namespace {

// What a test thread sees and does: it records its id, marks that it ran, waits
// for `release` (a held state's only), and sets `done` as the last thing it does with
// the state.
struct ThreadState {
  // A held state makes the thread wait until the test sets `release`.
  explicit ThreadState(bool held = false)
      : release(held ? NewEvent(true, false) : nullptr), done(NewEvent(true, false)) {}
  // Null unless the state is held, which TestThread takes as "do not wait". The event is
  // manual-reset, so a release set before the thread reaches its wait still lets it through.
  ScopedHandle release;
  // Lets a test see the end of the thread's work when it no longer has a thread handle to wait on.
  ScopedHandle done;
  // Atomic because a test may read it while the thread still exists, as the suspended-thread test
  // does.
  std::atomic<bool> ran{false};
  std::atomic<DWORD> id{0};
};

unsigned WINAPI TestThread(void* argument) {
  ThreadState* state = static_cast<ThreadState*>(argument);
  state->id = GetCurrentThreadId();
  state->ran = true;
  if (state->release.Get() != nullptr) WaitForSingleObject(state->release.Get(), INFINITE);
  // Nothing may touch `state` after this call: a test waiting on `done` can return and destroy it
  // at once.
  SetEvent(state->done.Get());
  return 0;
}

TEST(BeginThreadexTest, RunsFunctionAndSignalsHandleWhenItReturns) {
  ThreadState state(true);
  unsigned id = 0;
  // _beginthreadex returns a uintptr_t, so this picks the converting constructor; its failure
  // value 0 becomes a null handle, which the next assertion catches.
  ScopedHandle thread(_beginthreadex(nullptr, 0, TestThread, &state, 0, &id));
  ASSERT_NE(thread.Get(), nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  // The thread cannot have ended, because `release` is not set yet, so a zero timeout gives the
  // same answer however the threads are scheduled.
  EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(state.release.Get()));
  EXPECT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(state.ran);
  EXPECT_EQ(state.id, id);
}

TEST(BeginThreadexTest, SuspendedThreadRunsOnlyAfterResume) {
  ThreadState state;
  ScopedHandle thread(_beginthreadex(nullptr, 0, TestThread, &state, CREATE_SUSPENDED, nullptr));
  ASSERT_NE(thread.Get(), nullptr);
  // The 100 ms give a thread that wrongly started at once the time to set `ran` or end.
  EXPECT_EQ(WaitForSingleObject(thread.Get(), 100), WAIT_TIMEOUT);
  EXPECT_FALSE(state.ran);

  // ResumeThread returns the suspend count from before the call: 1 for a thread created suspended,
  // and 0 below, where nothing is suspended any more.
  EXPECT_EQ(ResumeThread(thread.Get()), 1u);
  EXPECT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(state.ran);
  EXPECT_EQ(ResumeThread(thread.Get()), 0u);
}

TEST(BeginThreadexTest, ThreadOutlivesItsClosedHandle) {
  ThreadState state(true);
  // Held as a raw HANDLE because the test closes it itself; a ScopedHandle would close the same
  // value a second time in its destructor.
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TestThread, &state, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
  ASSERT_TRUE(SetEvent(state.release.Get()));
  // The thread still runs to its end; only its handle went.
  EXPECT_EQ(WaitForSingleObject(state.done.Get(), INFINITE), WAIT_OBJECT_0);
}

// A waiter that is inside its wait when the handle is closed keeps the object alive
// and returns when the thread ends; one that comes after the close fails at once.
TEST(BeginThreadexTest, CloseDuringWaitKeepsObjectForWaiter) {
  for (int round = 0; round < 20; ++round) {
    ThreadState state(true);
    HANDLE thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, TestThread, &state, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    DWORD result = 0;
    // The waiter may enter its wait before or after the CloseHandle below. Both orders are
    // legitimate, so two results are accepted, and the rounds give each order a chance to occur.
    std::thread waiter([&] { result = WaitForSingleObject(thread, INFINITE); });
    ASSERT_TRUE(CloseHandle(thread));
    ASSERT_TRUE(SetEvent(state.release.Get()));
    waiter.join();
    EXPECT_TRUE(result == WAIT_OBJECT_0 || result == WAIT_FAILED) << result;
    // If the waiter got WAIT_FAILED, its return says nothing about the thread, so `done` must be
    // awaited before this round's state is destroyed.
    ASSERT_EQ(WaitForSingleObject(state.done.Get(), INFINITE), WAIT_OBJECT_0);
  }
}

TEST(BeginThreadexTest, WaitAllOverThreadAndEvent) {
  ScopedHandle event(NewEvent(false, true));
  ThreadState state;
  ScopedHandle thread(_beginthreadex(nullptr, 0, TestThread, &state, CREATE_SUSPENDED, nullptr));
  const HANDLE handles[] = {thread.Get(), event.Get()};
  // The suspended thread keeps the wait-all from succeeding, and the failed attempt must leave the
  // auto-reset event set. Nothing sets it again, so had it been consumed here, the INFINITE wait
  // below would never return.
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 0), WAIT_TIMEOUT);
  ResumeThread(thread.Get());
  EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);
}

// SetErrorInfo makes the object the thread's current error object, which holds a reference. The
// thread ends without clearing it, so the release is left to thread exit.
unsigned WINAPI SetErrorInfoThread(void* argument) {
  SetErrorInfo(0, static_cast<IErrorInfo*>(argument));
  return 0;
}

TEST(BeginThreadexTest, ErrorObjectIsReleasedBeforeHandleIsSignalled) {
  CountingErrorInfo info;
  ScopedHandle thread(
      _beginthreadex(nullptr, 0, SetErrorInfoThread, static_cast<IErrorInfo*>(&info), 0, nullptr));
  ASSERT_EQ(WaitForSingleObject(thread.Get(), INFINITE), WAIT_OBJECT_0);
  // Read straight after the wait, so a reference dropped only after the handle was signalled could
  // still be counted here.
  EXPECT_EQ(info.References(), 0u);
}

TEST(ResumeThreadTest, RefusesHandlesThatAreNoThread) {
  ScopedHandle event(NewEvent(true, false));
  for (HANDLE handle : {static_cast<HANDLE>(nullptr), event.Get()}) {
    // Reset on each pass so that the error code left by the previous handle cannot satisfy the
    // check.
    SetLastError(0);
    EXPECT_EQ(ResumeThread(handle), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(SetEvent(nullptr));
}

TEST(GetCurrentThreadIdTest, StableWithinThreadAndDistinctAcrossThreads) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  // The calling thread is still alive while the other runs, so its id cannot be reused. The join
  // orders the write to `other` before the reads, so a plain DWORD is enough.
  std::thread thread([&other] { other = GetCurrentThreadId(); });
  thread.join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
