#include <string>
#include <thread>
#include <vector>

#include "engine/DeviceSearcherImplBase.h"
#include "engine/MHSecureQueue.h"
#include "gtest/gtest.h"
#include "tests/support/fakes/AllocationFailure.h"

namespace {

using Item = DeviceSearcherImplBase::_NotifyEvent;

TEST(MHSecureQueueTest, PopOnAnEmptyQueueLeavesTheItemAsItWas) {
  MHSecureQueue<Item> queue;
  Item item{7, L"unchanged"};
  EXPECT_FALSE(queue.Pop(item));
  EXPECT_EQ(item.kind, 7);
  EXPECT_EQ(item.udn, L"unchanged");
}

TEST(MHSecureQueueTest, KeepsOrderAndDuplicatesAndEachItemsText) {
  MHSecureQueue<Item> queue;
  const std::vector<Item> pushed = {{0, L"uuid:a"}, {4, L"uuid:b"}, {2, L""},
                                    {1, L"uuid:a"}, {1, L"uuid:a"}, {0, L"uuid:a"}};
  for (const Item& item : pushed) queue.Push(item);
  for (const Item& expected : pushed) {
    Item item{-1, L"stale text that must be replaced"};
    ASSERT_TRUE(queue.Pop(item));
    EXPECT_EQ(item.kind, expected.kind);
    EXPECT_EQ(item.udn, expected.udn);
  }
  Item last{-1, L""};
  EXPECT_FALSE(queue.Pop(last));
}

// The sanitizer build reports the texts if they leak.
TEST(MHSecureQueueTest, DestroyingAQueueFreesTheItemsLeftInIt) {
  MHSecureQueue<Item> queue;
  // 200 characters do not fit inside the string object, so each item owns heap memory that would
  // leak.
  for (int i = 0; i < 100; ++i) queue.Push(Item{0, std::wstring(200, L'x')});
}

TEST(MHSecureQueueTest, PushesFromManyThreadsAreNeitherLostNorMerged) {
  MHSecureQueue<Item> queue;
  const int kThreads = 8;
  const int kPerThread = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&queue, t] {
      // The kind carries the producer's number and the text its running number, so each item tells
      // where it came from.
      for (int i = 0; i < kPerThread; ++i) queue.Push(Item{t, std::to_wstring(i)});
    });
  }
  std::vector<int> next(kThreads, 0);
  int popped = 0;
  while (popped < kThreads * kPerThread) {
    Item item;
    if (!queue.Pop(item)) continue;
    // Producers may interleave freely, but each one's items must stay in order: after "0" and "1"
    // from producer 3, next[3] is 2 and only "2" may follow.
    ASSERT_EQ(item.udn, std::to_wstring(next[item.kind])) << "producer " << item.kind;
    ++next[item.kind];
    ++popped;
  }
  for (std::thread& producer : producers) producer.join();
  Item none;
  EXPECT_FALSE(queue.Pop(none));
}

// Popping moves the item out, so that draining the queue (as every stop does) never
// runs out of memory.
TEST(MHSecureQueueTest, PopAllocatesNothing) {
  MHSecureQueue<Item> queue;
  // 105 characters need a heap buffer, so a Pop that copied the text would have to allocate.
  const std::wstring udn = L"uuid:" + std::wstring(100, L'x');
  queue.Push(Item{0, udn});
  Item item{-1, L""};
  bool popped = false;
  bool failed = false;
  {
    // Makes the first allocation in this block fail. The results are kept in variables and checked
    // after it, where googletest may allocate again.
    AllocationFailure failure(1);
    popped = queue.Pop(item);
    failed = failure.Failed();
  }
  EXPECT_TRUE(popped);
  EXPECT_FALSE(failed);
  EXPECT_EQ(item.udn, udn);
}

}  // namespace
