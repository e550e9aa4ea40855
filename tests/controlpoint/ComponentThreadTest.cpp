// What the component thread lets go of in bulk: later, a few hundred parts a turn,
// and all of it even when its last holder lets go first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "components/controlpoint/ComponentThread.h"

namespace {

using std::chrono::milliseconds;

// Remains of `parts` parts that count what is let go of, optionally taking
// `perCall` for each call.
struct CountedRemains {
  explicit CountedRemains(size_t parts, milliseconds perCall = milliseconds(0))
      : left(parts), perCall(perCall) {}

  ComponentThread::Remains Get() {
    return [this](size_t count) {
      std::this_thread::sleep_for(perCall);
      calls.push_back(count);
      const size_t remaining = left - std::min(count, left.load());
      // The last store: the test may let go of this object as soon as it sees it.
      left = remaining;
      return remaining > 0;
    };
  }
  bool WaitUntilGone(milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (left > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(5));
    }
    return left == 0;
  }

  std::atomic<size_t> left;
  milliseconds perCall;
  std::vector<size_t> calls;  // written on the component thread only
};

TEST(ComponentThreadTest, RemainsAreLetGoOfFromTheLoopAFewHundredPartsATurn) {
  std::shared_ptr<ComponentThread> thread = ComponentThread::Acquire();
  ASSERT_TRUE(thread);
  CountedRemains first(1000);
  CountedRemains second(10);
  const size_t leftInTheCall = thread->Run([&] {
    std::vector<ComponentThread::Remains> remains;
    remains.push_back(first.Get());
    remains.push_back(second.Get());
    thread->ReleaseInBulk(std::move(remains));
    return first.left + second.left;
  });
  EXPECT_EQ(1010u, leftInTheCall) << "nothing is let go of in the call itself";
  ASSERT_TRUE(first.WaitUntilGone(milliseconds(10000)));
  ASSERT_TRUE(second.WaitUntilGone(milliseconds(10000)));
  thread->Run([&] {
    const size_t turn = ComponentThread::ReleasesPerTurn;
    EXPECT_EQ(std::vector<size_t>((1000 + turn - 1) / turn, turn), first.calls);
    EXPECT_EQ(std::vector<size_t>{turn}, second.calls);
  });
}

TEST(ComponentThreadTest, RemainsAreAllLetGoOfWhenTheLastHolderLetsGoFirst) {
  std::shared_ptr<ComponentThread> thread = ComponentThread::Acquire();
  ASSERT_TRUE(thread);
  // Fifty turns of ten milliseconds: half a second of letting go.
  CountedRemains remains(50 * ComponentThread::ReleasesPerTurn, milliseconds(10));
  thread->Run([&] {
    std::vector<ComponentThread::Remains> all;
    all.push_back(remains.Get());
    thread->ReleaseInBulk(std::move(all));
  });
  thread.reset();
  EXPECT_GT(remains.left, 0u) << "the last holder waited for the remains";
  // Meanwhile a new holder gets the thread that still runs, and its calls are served
  // between the turns that let go.
  std::shared_ptr<ComponentThread> again = ComponentThread::Acquire();
  ASSERT_TRUE(again);
  EXPECT_GT(again->Run([&] { return remains.left.load(); }), 0u);
  again.reset();
  EXPECT_TRUE(remains.WaitUntilGone(milliseconds(20000)));
}

}  // namespace
