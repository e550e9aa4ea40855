#include <chrono>

#include "engine/DeviceSearcherImpl.h"
#include "gtest/gtest.h"
#include "tests/engine/EngineFixture.h"

namespace {

using std::chrono::milliseconds;
using Base = DeviceSearcherImplBase;

using MaintenanceThreadTest = EngineTest;

// Item n (from 0) is posted no earlier than n intervals after the search started.
void ExpectNoEarlierThan(const std::vector<HandledItem>& items, Clock::time_point start,
                         milliseconds interval) {
  for (size_t n = 0; n < items.size(); ++n) {
    EXPECT_GE(items[n].at - start, interval * n) << "item " << n;
  }
}

TEST_F(MaintenanceThreadTest, PostsAtTheStartOfEverySearch) {
  for (size_t search = 0; search < 3; ++search) {
    ASSERT_EQ(engine->StartSearch(nullptr), 0);
    ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, search + 1));
    ASSERT_EQ(engine->StopSearch(), 0);
  }
}

TEST_F(MaintenanceThreadTest, PostsOnceEveryInterval) {
  registry.SetDword(L"dri", 30);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 5));
  ASSERT_EQ(engine->StopSearch(), 0);
  ExpectNoEarlierThan(engine->Handled(Base::NotifyMaintenance), start, milliseconds(30));
}

TEST_F(MaintenanceThreadTest, AnIntervalOfZeroDoesNotSpin) {
  registry.SetDword(L"dri", 0);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 6));
  ASSERT_EQ(engine->StopSearch(), 0);
  ExpectNoEarlierThan(engine->Handled(Base::NotifyMaintenance), start, milliseconds(10));
}

// The interval is read before every wait: a change is not seen by the wait in
// progress (at most one more item comes at the old pace), but by every later one.
// With the old interval of 1 s ten more items would take at least 10 s.
TEST_F(MaintenanceThreadTest, AChangedIntervalTakesEffectAfterTheCurrentWait) {
  registry.SetDword(L"dri", 1000);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 2));
  EXPECT_GE(engine->Handled(Base::NotifyMaintenance)[1].at - start, milliseconds(1000));
  Clock::time_point changed = Clock::now();
  registry.SetDword(L"dri", 10);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 12));
  EXPECT_LT(engine->Handled(Base::NotifyMaintenance)[11].at - changed, milliseconds(6000));
  ASSERT_EQ(engine->StopSearch(), 0);
}

TEST_F(MaintenanceThreadTest, AStopEndsAWaitWithoutLimit) {
  registry.SetDword(L"dri", 0xFFFFFFFFu);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 1));
  EXPECT_EQ(engine->StopSearch(), 0);
  EXPECT_EQ(engine->maintenanceThread, nullptr);
}

}  // namespace
