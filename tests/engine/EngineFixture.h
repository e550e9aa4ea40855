// Test doubles and the fixture shared by the engine's tests.
//
// RecordingEngine is the real engine with the four handlers replaced: each records
// the item it was given and, like the real handlers, reports to the host under
// hostLock (arrival: OnDeviceAdded, departure: OnDeviceRemoved, connection check:
// OnConnectionChecked). The non-virtual handlers are reached through the routing
// seam, so the real routing is what is tested. A hook can block or throw inside a
// handler.
#ifndef TEVDS_TESTS_ENGINE_ENGINEFIXTURE_H_
#define TEVDS_TESTS_ENGINE_ENGINEFIXTURE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CSLock.h"
#include "engine/DeviceSearcherImpl.h"
#include "gtest/gtest.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/support/recorders/HostCallRecorder.h"

using Clock = std::chrono::steady_clock;

// One item as a handler received it.
struct HandledItem {
  int32_t kind;
  std::wstring udn;
  Clock::time_point at;
};

class RecordingEngine : public DeviceSearcherImpl {
 public:
  // The worker may be inside an overridden handler until the search is stopped, so
  // the stop must happen while this part of the object still exists.
  ~RecordingEngine() override { StopSearch(); }

  void HandleDeviceArrival(const wchar_t* udn) override { Handle(NotifyDeviceAdded, udn); }
  void HandleDeviceDeparture(const wchar_t* udn) override { Handle(NotifyDeviceRemoved, udn); }

  // Runs on the worker inside every handler, after the item was recorded and before
  // the host is called. Set it before StartSearch.
  std::function<void(const HandledItem&)> hook;

  std::vector<HandledItem> Handled() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return handled_;
  }
  std::vector<HandledItem> Handled(int32_t kind) const {
    std::vector<HandledItem> selected;
    for (const HandledItem& item : Handled()) {
      if (item.kind == kind) selected.push_back(item);
    }
    return selected;
  }
  // True once at least `count` items of `kind` were handled.
  bool WaitForHandled(int32_t kind, size_t count) const {
    return WaitFor([&] { return Handled(kind).size() >= count; });
  }
  bool WaitForHandled(int32_t kind, const std::wstring& udn) const {
    return WaitFor([&] {
      for (const HandledItem& item : Handled(kind)) {
        if (item.udn == udn) return true;
      }
      return false;
    });
  }

 protected:
  void RouteMaintenance() override {
    Handle(NotifyMaintenance, L"");
    DeviceSearcherImpl::RouteMaintenance();
  }
  void RouteConnectionCheck(const wchar_t* udn) override {
    Handle(NotifyConnectionCheck, udn);
    DeviceSearcherImpl::RouteConnectionCheck(udn);
  }

 private:
  void Handle(int32_t kind, const wchar_t* udn) {
    HandledItem item{kind, udn, Clock::now()};
    {
      std::lock_guard<std::mutex> hold(mutex_);
      handled_.push_back(item);
    }
    if (hook) hook(item);
    CSLock holdHost(&hostLock);
    if (host == nullptr) return;
    if (kind == NotifyDeviceAdded) host->OnDeviceAdded(udn);
    if (kind == NotifyDeviceRemoved) host->OnDeviceRemoved(udn);
    if (kind == NotifyConnectionCheck) host->OnConnectionChecked(udn);
  }

  mutable std::mutex mutex_;
  std::vector<HandledItem> handled_;
};

// A registry, a database and the fake component of the test's own, and an engine
// that is destroyed before them. TearDown checks that every finder was released and
// never used afterwards, and that every fake object the engine obtained was released.
class EngineTest : public testing::Test {
 protected:
  EngineTest()
      : liveBefore(FakeObject::LiveCount()),
        component(std::make_unique<FakeComponent>()),
        engine(std::make_unique<RecordingEngine>()) {}

  void TearDown() override {
    engine.reset();
    if (component) {
      for (size_t i = 0; i < component->FindersCreated(); ++i) {
        FakeFinder& finder = component->Finder(i);
        EXPECT_TRUE(finder.WaitForEvents());
        EXPECT_TRUE(finder.WaitUntilReleased()) << "finder " << i;
        EXPECT_EQ(finder.CallsAfterRelease(), 0) << "finder " << i;
      }
    }
    component.reset();
    EXPECT_EQ(FakeObject::LiveCount(), liveBefore);
  }

  // The worker has run its start-up up to the search: the reset statement, the
  // finder's creation and configuration and BeginSearch.
  bool SearchBegun(size_t finder = 0) {
    return component->WaitForFinders(finder + 1) &&
           component->Finder(finder).WaitForCalls(FakeFinder::Op::kBeginSearch, 1);
  }
  // The worker thread of the running search has ended (on its own).
  bool WorkerEnded() {
    return engine->workerThread != nullptr &&
           WaitForSingleObject(engine->workerThread, 20000) == WAIT_OBJECT_0;
  }

  RegistryFile registry;
  TestDatabase database;
  long liveBefore;
  std::unique_ptr<FakeComponent> component;
  std::unique_ptr<RecordingEngine> engine;
};

#endif  // TEVDS_TESTS_ENGINE_ENGINEFIXTURE_H_
