/*
 * Exercises the worker that takes queued items and routes them to handlers by kind. Tests start a
 * search, post items and wait until the engine has recorded them as handled, then compare that
 * record with the calls the host received. An item is recorded before the engine's hook runs, and
 * the hook runs before the host is called, so a hook can hold up or abort an item that already
 * shows in the record.
 */
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/DeviceSearcherImpl.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/engine/EngineFixture.h"

namespace {

using testing::ElementsAre;
using Base = DeviceSearcherImplBase;

class WorkerLoopTest : public EngineTest {
 protected:
  // A running search whose start-up maintenance item has been handled, so that the
  // items a test posts are the only ones in the queue.
  void StartQuietSearch(_IDeviceSearcherEvent* host) {
    ASSERT_EQ(engine->StartSearch(host), 0);
    ASSERT_TRUE(SearchBegun());
    ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, 1));
  }
  // Kinds and texts of the handled items other than maintenance.
  std::vector<std::wstring> Routed() const {
    std::vector<std::wstring> routed;
    for (const HandledItem& item : engine->Handled()) {
      if (item.kind != Base::NotifyMaintenance) {
        // An item of kind 0 for uuid:added becomes "0 uuid:added", so one comparison covers kind,
        // text and order.
        routed.push_back(std::to_wstring(item.kind) + L" " + item.udn);
      }
    }
    return routed;
  }
};

TEST_F(WorkerLoopTest, RoutesEachKindToItsHandlerInQueueOrder) {
  HostCallRecorder host;
  StartQuietSearch(&host);
  engine->Post(Base::NotifyDeviceAdded, L"uuid:added");
  engine->Post(Base::NotifyConnectionCheck, L"uuid:checked");
  engine->Post(Base::NotifyMaintenance, nullptr);
  engine->Post(Base::NotifyDeviceRemoved, L"uuid:removed");
  engine->Post(Base::NotifyDeviceAdded, L"uuid:added");
  // The second added item is the last one posted, so seeing two of them means the items before it
  // have been taken as well.
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyDeviceAdded, 2));
  EXPECT_THAT(Routed(),
              ElementsAre(L"0 uuid:added", L"4 uuid:checked", L"1 uuid:removed", L"0 uuid:added"));
  // One from the start of the search and one posted above.
  EXPECT_EQ(engine->Handled(Base::NotifyMaintenance).size(), 2u);
  EXPECT_THAT(host.Calls(), ElementsAre(L"added uuid:added", L"checked uuid:checked",
                                        L"removed uuid:removed", L"added uuid:added"));
}

TEST_F(WorkerLoopTest, DropsKindsThatNoProducerPosts) {
  StartQuietSearch(nullptr);
  for (int32_t kind : {3, 5, 6, 100, -1}) engine->Post(kind, L"uuid:dropped");
  // The queue keeps its order, so once this known kind is handled the worker has already passed
  // the five unknown ones.
  engine->Post(Base::NotifyDeviceRemoved, L"uuid:sentinel");
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyDeviceRemoved, 1));
  EXPECT_THAT(Routed(), ElementsAre(L"1 uuid:sentinel"));
  // Routed leaves maintenance items out, so this separately rules out that an unknown kind was
  // handled as maintenance.
  EXPECT_EQ(engine->Handled(Base::NotifyMaintenance).size(), 1u);
}

TEST_F(WorkerLoopTest, OneWakeUpHandlesEveryItemQueuedBeforeIt) {
  StartQuietSearch(nullptr);
  for (int i = 0; i < 10; ++i) {
    // The items go straight into the queue, and the SetEvent after the loop is the only signal the
    // test gives for all ten. A worker that took one item per signal would leave nine behind.
    engine->queue.Push(Base::_NotifyEvent{Base::NotifyDeviceAdded, std::to_wstring(i)});
  }
  SetEvent(engine->queueEvent);
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyDeviceAdded, 10));
  EXPECT_THAT(Routed(), ElementsAre(L"0 0", L"0 1", L"0 2", L"0 3", L"0 4", L"0 5", L"0 6", L"0 7",
                                    L"0 8", L"0 9"));
}

TEST_F(WorkerLoopTest, AStopEndsTheHandlerInProgressAndDiscardsEverythingQueued) {
  std::atomic<bool> release{false};
  std::atomic<bool> handlerFinished{false};
  // Only the slow item blocks, until the test sets release. This keeps the worker inside a handler
  // while more items are queued and the stop is requested.
  engine->hook = [&](const HandledItem& item) {
    if (item.udn != L"uuid:slow") return;
    while (!release) std::this_thread::yield();
    handlerFinished = true;
  };
  HostCallRecorder host;
  StartQuietSearch(&host);
  engine->Post(Base::NotifyDeviceAdded, L"uuid:slow");
  // This returns while the handler is still spinning, so what is posted next is certain to be
  // waiting in the queue when the stop comes.
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyDeviceAdded, 1));
  engine->Post(Base::NotifyDeviceAdded, L"uuid:queued");
  engine->Post(Base::NotifyDeviceRemoved, L"uuid:queued");
  ASSERT_EQ(engine->CheckDeviceConnection(L"uuid:queued"), 0);
  engine->Post(Base::NotifyMaintenance, nullptr);

  std::atomic<bool> stopReturned{false};
  // A plain bool and a plain long are enough here, because the test reads them only after joining
  // the thread that writes them.
  bool finishedBeforeStopReturned = false;
  long stopResult = -1;
  std::thread stopper([&] {
    stopResult = engine->StopSearch();
    finishedBeforeStopReturned = handlerFinished;
    stopReturned = true;
  });
  // Release must wait until the stop event is set. Otherwise the worker could finish the slow item
  // and take the queued ones before it learns of the stop.
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(engine->stopEvent, 0) == WAIT_OBJECT_0; }));
  EXPECT_FALSE(stopReturned) << "the stop waits for the handler";
  release = true;
  stopper.join();
  EXPECT_EQ(stopResult, 0);
  EXPECT_TRUE(finishedBeforeStopReturned);
  EXPECT_THAT(Routed(), ElementsAre(L"0 uuid:slow"));
  EXPECT_EQ(engine->Handled(Base::NotifyMaintenance).size(), 1u);
  EXPECT_THAT(host.Calls(), ElementsAre(L"added uuid:slow"));
  Base::_NotifyEvent left;
  EXPECT_FALSE(engine->queue.Pop(left));
}

// Whatever a handler throws, only its item is lost: the worker goes on with the next.
TEST_F(WorkerLoopTest, AnExceptionInsideAHandlerEndsOnlyThatItem) {
  engine->hook = [](const HandledItem& item) {
    if (item.udn == L"bad_alloc") throw std::bad_alloc();
    if (item.udn == L"runtime_error") throw std::runtime_error("handler failed");
    // The two integers are not derived from std::exception, so a handler that caught only that
    // type would let them through.
    if (item.udn == L"stop code") throw 0;
    if (item.udn == L"failure code") throw -1;
  };
  HostCallRecorder host;
  StartQuietSearch(&host);
  for (const wchar_t* udn : {L"bad_alloc", L"runtime_error", L"stop code", L"failure code"}) {
    engine->Post(Base::NotifyDeviceAdded, udn);
    ASSERT_EQ(engine->CheckDeviceConnection(udn), 0);
  }
  engine->Post(Base::NotifyDeviceRemoved, L"uuid:after");
  // Waiting for the host's call, and not just for the handled record, makes sure the removal has
  // reached the host before the calls are compared.
  ASSERT_TRUE(host.WaitForCall(L"removed uuid:after", kWaitForLimit));
  // Four texts, each with an added item and a connection check, make eight, and the final removal
  // is the ninth. The host sees only the removal, because the hook throws before the other eight
  // reach it.
  EXPECT_EQ(Routed().size(), 9u);
  EXPECT_THAT(host.Calls(), ElementsAre(L"removed uuid:after"));
  EXPECT_EQ(engine->StopSearch(), 0);
}

// Starting a search must not clear the queue or lose items posted while no worker was running.
TEST_F(WorkerLoopTest, ItemsQueuedBeforeTheStartAreHandledOnceTheSearchRuns) {
  engine->Post(Base::NotifyDeviceAdded, L"uuid:early");
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  EXPECT_TRUE(engine->WaitForHandled(Base::NotifyDeviceAdded, L"uuid:early"));
}

}  // namespace
