// The locks of the components and the tool: a condition variable's wait lets other
// threads take the mutex meanwhile and holds it again when it returns; readers of a
// shared mutex hold it together, a writer alone.
#include <chrono>
#include <future>
#include <thread>

#include "gtest/gtest.h"
#include "platform/Mutex.h"
#include "platform/SharedMutex.h"

namespace {

using Clock = std::chrono::steady_clock;

// Far longer than any wait here takes when the locks work.
constexpr std::chrono::seconds kHang(30);

// What a waiter shares with the threads around it.
struct Waiting {
  Mutex lock;
  ConditionVariable changed;
  bool notified GUARDED_BY(lock) = false;
  bool stop GUARDED_BY(lock) = false;
  long count GUARDED_BY(lock) = 0;
  long contenderSteps GUARDED_BY(lock) = 0;
};

// Takes the mutex again and again until told to stop, one step of the count each time.
void Contend(Waiting* waiting) {
  for (;;) {
    MutexLock hold(&waiting->lock);
    if (waiting->stop) return;
    ++waiting->count;
    ++waiting->contenderSteps;
  }
}

void Notify(Waiting* waiting) {
  MutexLock hold(&waiting->lock);
  waiting->notified = true;
  waiting->changed.NotifyAll();
}

// Steps of the count that take a while each: should the mutex not be held, the
// contender's steps fall among them and some are lost.
void CountHeld(Waiting* waiting, int steps) REQUIRES(waiting->lock) {
  for (int step = 0; step < steps; ++step) {
    const long count = waiting->count;
    std::this_thread::yield();
    waiting->count = count + 1;
  }
}

enum class Kind { Wait, WaitUntilNotified, WaitUntilTheDeadline };

// Waits as `kind` says; the answer of WaitUntil's last call (true for Wait).
bool WaitAs(Kind kind, Waiting* waiting) REQUIRES(waiting->lock) {
  switch (kind) {
    case Kind::Wait:
      while (!waiting->notified) waiting->changed.Wait(&waiting->lock);
      return true;
    case Kind::WaitUntilNotified: {
      const Clock::time_point deadline = Clock::now() + kHang;
      bool woken = true;
      while (!waiting->notified && woken)
        woken = waiting->changed.WaitUntil(&waiting->lock, deadline);
      return woken;
    }
    case Kind::WaitUntilTheDeadline: {
      const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(20);
      while (waiting->changed.WaitUntil(&waiting->lock, deadline)) {
      }
      return false;
    }
  }
  return false;
}

struct WaitCase {
  const char* name;
  Kind kind;
  bool notified;
};

const WaitCase kWaitCases[] = {
    {"Wait", Kind::Wait, true},
    {"WaitUntilNotified", Kind::WaitUntilNotified, true},
    {"WaitUntilTheDeadline", Kind::WaitUntilTheDeadline, false},
};

class ConditionVariableTest : public testing::TestWithParam<WaitCase> {};

// The notice comes from a thread that must take the mutex to give it, so a wait that
// kept the mutex would never end. A contender takes it all along; the steps counted
// after the wait, under the mutex the wait gave back, must all be there.
TEST_P(ConditionVariableTest, AWaitLetsOthersTakeTheMutexMeanwhileAndHoldsItAgainOnReturn) {
  constexpr int kHeldSteps = 200;
  Waiting waiting;
  std::thread contender(Contend, &waiting);
  std::thread notifier;
  {
    MutexLock hold(&waiting.lock);
    if (GetParam().notified) notifier = std::thread(Notify, &waiting);
    const bool woken = WaitAs(GetParam().kind, &waiting);
    EXPECT_EQ(woken, GetParam().notified);
    EXPECT_EQ(waiting.notified, GetParam().notified);
    CountHeld(&waiting, kHeldSteps);
    waiting.stop = true;
  }
  contender.join();
  if (notifier.joinable()) notifier.join();
  MutexLock hold(&waiting.lock);
  EXPECT_EQ(waiting.count, waiting.contenderSteps + kHeldSteps);
}

INSTANTIATE_TEST_SUITE_P(Waits, ConditionVariableTest, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& info) {
                           return info.param.name;
                         });

// Reports to the tevdb statement observer run under a ReaderLock on several threads
// at once; Attach's WriterLock waits until none runs.
TEST(SharedMutexTest, ReadersHoldItTogetherAndAWriterWaitsForThem) {
  SharedMutex mutex;
  std::promise<void> readerIn;
  std::promise<void> writerIn;
  std::future<void> written = writerIn.get_future();
  std::thread reader;
  std::thread writer;
  {
    ReaderLock hold(&mutex);
    reader = std::thread([&mutex, &readerIn] {
      ReaderLock alsoHold(&mutex);
      readerIn.set_value();
    });
    EXPECT_EQ(readerIn.get_future().wait_for(kHang), std::future_status::ready);
    reader.join();
    writer = std::thread([&mutex, &writerIn] {
      WriterLock holdAlone(&mutex);
      writerIn.set_value();
    });
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  }
  EXPECT_EQ(written.wait_for(kHang), std::future_status::ready);
  writer.join();
}

}  // namespace
