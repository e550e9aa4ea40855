#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/DeviceSearcherImpl.h"
#include "gtest/gtest.h"
#include "tests/engine/EngineFixture.h"

namespace {

using Op = FakeFinder::Op;
using Base = DeviceSearcherImplBase;

// Raises events on the newest finder from the fake's event thread until stopped.
class EventStorm {
 public:
  explicit EventStorm(FakeComponent& component)
      : component_(component), thread_([this] { Run(); }) {}
  ~EventStorm() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    int i = 0;
    while (!stop_) {
      size_t created = component_.FindersCreated();
      if (created == 0) {
        std::this_thread::yield();
        continue;
      }
      FakeFinder& finder = component_.Finder(created - 1);
      std::wstring udn = L"uuid:" + std::to_wstring(i++);
      finder.PostDeviceAppeared(udn.c_str());
      finder.PostDeviceDisappeared(udn.c_str());
      finder.PostFinderReport(1, 2, 3, 4);
      finder.WaitForEvents();
    }
  }

  FakeComponent& component_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

using DeviceSearcherImplConcurrencyTest = EngineTest;

TEST_F(DeviceSearcherImplConcurrencyTest, StartAndStopTwoHundredTimesWhileEventsArrive) {
  EventStorm storm(*component);
  for (int cycle = 0; cycle < 200; ++cycle) {
    HostCallRecorder host;
    ASSERT_EQ(engine->StartSearch(&host), 0);
    if (cycle % 2 == 0) {
      // Every other cycle stops while the start-up may still be running.
      ASSERT_TRUE(WaitFor([&] { return component->FindersCreated() > size_t(cycle); }));
    }
    engine->CheckDeviceConnection(L"uuid:check");
    engine->PolingDiscovery();
    ASSERT_EQ(engine->StopSearch(), 0);
    const size_t callsAtStop = host.CallCount();
    Base::_NotifyEvent left;
    ASSERT_FALSE(engine->queue.Pop(left));
    ASSERT_EQ(host.CallCount(), callsAtStop) << "no callback after the stop";
  }
}

// A report can be inside the engine while the worker disconnects the sink (the
// component's Unadvise does not wait for it); the stop, and so the engine's end,
// waits until that report has left the engine.
class SlowReportEngine : public RecordingEngine {
 public:
  ~SlowReportEngine() override { StopSearch(); }
  long OnDeviceAppeared(const wchar_t* udn) override {
    if (std::wstring(udn) == L"uuid:slow") {
      inside = true;
      while (!release) std::this_thread::yield();
    }
    long result = RecordingEngine::OnDeviceAppeared(udn);
    if (std::wstring(udn) == L"uuid:slow") finished = true;
    return result;
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
};

TEST_F(DeviceSearcherImplConcurrencyTest, AReportInProgressFinishesBeforeTheStopReturns) {
  auto slow = std::make_unique<SlowReportEngine>();
  SlowReportEngine* raw = slow.get();
  engine = std::move(slow);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  ASSERT_TRUE(component->Finder(0).WaitForConnections(1));
  component->Finder(0).PostDeviceAppeared(L"uuid:slow");
  ASSERT_TRUE(WaitFor([raw] { return raw->inside.load(); }));

  bool finishedWhenStopped = false;
  std::atomic<bool> stopReturned{false};
  std::thread stopper([&] {
    engine->StopSearch();
    finishedWhenStopped = raw->finished;
    stopReturned = true;
  });
  ASSERT_TRUE(component->Finder(0).WaitForCalls(Op::kUnadvise, 1));
  // The stop must not get past the report; give a faulty one the time to return.
  EXPECT_FALSE(WaitFor([&] { return stopReturned.load(); }, std::chrono::milliseconds(200)));
  raw->release = true;
  stopper.join();
  EXPECT_TRUE(finishedWhenStopped);
  engine.reset();
  // A late event after the engine has gone reaches nobody.
  component->Finder(0).PostDeviceAppeared(L"uuid:late");
  EXPECT_TRUE(component->Finder(0).WaitForEvents());
}

// After a failed BeginSearch the worker releases the finder on its own, while the
// host may be calling PolingDiscovery.
TEST_F(DeviceSearcherImplConcurrencyTest, PolingDiscoveryIsSafeWhileTheWorkerReleasesTheFinder) {
  component->ForEachFinder([](FakeFinder& finder) { finder.Fail(Op::kBeginSearch, E_FAIL); });
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_EQ(engine->StartSearch(nullptr), 0);
    std::atomic<bool> done{false};
    std::thread poller([&] {
      while (!done) engine->PolingDiscovery();
    });
    ASSERT_TRUE(WorkerEnded());
    done = true;
    poller.join();
    EXPECT_EQ(engine->finder, nullptr);
    ASSERT_EQ(engine->StopSearch(), 0);
  }
}

}  // namespace
