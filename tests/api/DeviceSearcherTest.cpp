#include <future>
#include <memory>
#include <string>
#include <thread>

#include "api/DeviceSearcher.h"
#include "gtest/gtest.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/support/recorders/HostCallRecorder.h"

namespace {

using Op = FakeFinder::Op;

class DeviceSearcherTest : public testing::Test {
 protected:
  DeviceSearcherTest()
      : liveBefore(FakeObject::LiveCount()), component(std::make_unique<FakeComponent>()) {}
  ~DeviceSearcherTest() override {
    for (size_t i = 0; i < component->FindersCreated(); ++i) {
      EXPECT_TRUE(Finder(i).Released()) << "finder " << i;
      EXPECT_EQ(Finder(i).CallsAfterRelease(), 0) << "finder " << i;
    }
    component.reset();
    EXPECT_EQ(FakeObject::LiveCount(), liveBefore);
  }

  FakeFinder& Finder(size_t index) { return component->Finder(index); }
  // The search of the (index + 1)th finder has begun.
  bool SearchBegun(size_t index) {
    return component->WaitForFinders(index + 1) && Finder(index).WaitForCalls(Op::kBeginSearch, 1);
  }
  // The search of that finder has been stopped and the finder released.
  bool SearchEnded(size_t index) {
    return Finder(index).CallCount(Op::kEndSearch) == 1 && Finder(index).ConnectionCount() == 0 &&
           Finder(index).Released();
  }

  RegistryFile registry;
  TestDatabase database;
  long liveBefore;
  std::unique_ptr<FakeComponent> component;
};

// A class registration belongs to its apartment, and the worker creates the finder
// in the MTA: a component registered from a single-threaded apartment (a GUI host's
// main thread) is never found by the search, one registered from the MTA is.
TEST_F(DeviceSearcherTest, OnlyAComponentRegisteredFromTheMtaIsFound) {
  std::promise<void> registered, searched;
  std::unique_ptr<FakeComponent> guiComponent;
  std::thread gui([&] {
    guiComponent = std::make_unique<FakeComponent>(COINIT_APARTMENTTHREADED);
    registered.set_value();
    searched.get_future().wait();
    guiComponent.reset();
  });
  registered.get_future().wait();
  {
    HostCallRecorder host;
    DeviceSearcher searcher;
    EXPECT_EQ(searcher.StartSearch(&host), 0);
    EXPECT_TRUE(SearchBegun(0));
    EXPECT_EQ(searcher.StopSearch(), 0);
  }
  EXPECT_EQ(guiComponent->CreationAttempts(), 0);
  searched.set_value();
  gui.join();
}

// What each operation answers in each state of a search is the engine's
// (tests/engine); the exported class hands every call and its answer through.
TEST_F(DeviceSearcherTest, HandsEachOperationToItsEngine) {
  HostCallRecorder host;
  DeviceSearcher searcher;
  EXPECT_EQ(searcher.StopSearch(), 1);
  EXPECT_EQ(searcher.CheckDeviceConnection(L"uuid:x"), 1);
  EXPECT_EQ(searcher.StartSearch(&host), 0);
  ASSERT_TRUE(SearchBegun(0));
  EXPECT_EQ(searcher.CheckDeviceConnection(L"uuid:x"), 0);
  EXPECT_EQ(searcher.CheckDeviceConnection(nullptr), 1);
  searcher.PolingDiscovery();
  EXPECT_EQ(Finder(0).CallCount(Op::kSearchAgain), 1);
  EXPECT_EQ(searcher.StopSearch(), 0);
  EXPECT_TRUE(SearchEnded(0));
  EXPECT_EQ(component->CreationAttempts(), 1);
  EXPECT_EQ(host.CallCount(), 0u) << "no device was there to report";
}

TEST_F(DeviceSearcherTest, DestroyingARunningSearcherStopsItsSearch) {
  {
    DeviceSearcher searcher;
    ASSERT_EQ(searcher.StartSearch(nullptr), 0);
    ASSERT_TRUE(SearchBegun(0));
  }
  EXPECT_TRUE(SearchEnded(0));
}

TEST_F(DeviceSearcherTest, AssignmentReleasesTheOldEngineAndSharesTheNewOne) {
  DeviceSearcher running;
  DeviceSearcher idle;
  ASSERT_EQ(running.StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(0));
  running = idle;
  EXPECT_TRUE(SearchEnded(0)) << "its last owner let the engine go";
  EXPECT_EQ(running.StopSearch(), 1) << "now the idle engine";
  ASSERT_EQ(running.StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(1));
  EXPECT_EQ(idle.CheckDeviceConnection(L"uuid:x"), 0) << "both refer to one engine";
  EXPECT_EQ(idle.StopSearch(), 0);
  EXPECT_EQ(running.StopSearch(), 1);
}

TEST_F(DeviceSearcherTest, AnEngineLivesUntilItsLastOwnerGoes) {
  auto first = std::make_unique<DeviceSearcher>();
  ASSERT_EQ(first->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(0));
  DeviceSearcher copy(*first);
  DeviceSearcher assigned;
  assigned = *first;
  first.reset();
  EXPECT_EQ(Finder(0).CallCount(Op::kEndSearch), 0);
  assigned = DeviceSearcher();
  EXPECT_EQ(Finder(0).CallCount(Op::kEndSearch), 0);
  copy = copy;
  copy = DeviceSearcher(copy);
  EXPECT_EQ(Finder(0).CallCount(Op::kEndSearch), 0);
  copy.PolingDiscovery();
  EXPECT_EQ(Finder(0).CallCount(Op::kSearchAgain), 1);
  EXPECT_EQ(copy.StopSearch(), 0);
  EXPECT_TRUE(SearchEnded(0));
}

}  // namespace
