// The engine running out of memory while it starts a search or queues a check: no
// exception leaves the host's call, and whatever could not be made never keeps a
// later search from running. Each test tries every allocation of the call in turn.
#include <string>

#include "engine/DeviceSearcherImpl.h"
#include "gtest/gtest.h"
#include "platform/BStr.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/fakes/AllocationFailure.h"
#include "upnp/DeviceFindEventListener.h"
#include "upnp/UPnPCPLib.h"

namespace {

using Base = DeviceSearcherImplBase;

// Far more than any of the calls below allocates.
const long kAllocationLimit = 200;

class OutOfMemoryTest : public EngineTest {
 protected:
  // A stopped engine holds no thread or event.
  void ExpectNothingLeft() {
    EXPECT_EQ(engine->workerThread, nullptr);
    EXPECT_EQ(engine->stopEvent, nullptr);
    EXPECT_EQ(engine->queueEvent, nullptr);
    EXPECT_EQ(engine->maintenanceThread, nullptr);
    EXPECT_EQ(engine->maintenanceStopEvent, nullptr);
  }

  // A search starts, runs its maintenance pass and stops again.
  void ExpectACompleteSearch() {
    size_t finders = component->FindersCreated();
    size_t passes = engine->Handled(Base::NotifyMaintenance).size();
    ASSERT_EQ(engine->StartSearch(nullptr), 0);
    ASSERT_TRUE(SearchBegun(finders));
    // Wakes the worker for a maintenance item queued before the search started.
    ASSERT_EQ(engine->CheckDeviceConnection(L"uuid:wake"), 0);
    ASSERT_TRUE(engine->WaitForHandled(Base::NotifyMaintenance, passes + 1));
    ASSERT_EQ(engine->StopSearch(), 0);
    ExpectNothingLeft();
  }
};

// Out of memory for its events or its thread, StartSearch still answers 0 (the search
// counts as started, as when the worker ends on its own); StopSearch then ends and
// closes whatever was made, and the next StartSearch runs a whole search.
TEST_F(OutOfMemoryTest, WhicheverAllocationOfStartSearchFailsTheNextSearchRuns) {
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, kAllocationLimit);
    long started = -1;
    bool failed = false;
    {
      AllocationFailure failure(nth);
      started = engine->StartSearch(nullptr);
      failed = failure.Failed();
    }
    EXPECT_EQ(started, 0);
    if (engine->stopEvent == nullptr) {
      EXPECT_EQ(engine->workerThread, nullptr);
    }
    ASSERT_EQ(engine->StopSearch(), 0);
    ExpectNothingLeft();
    ExpectACompleteSearch();
    if (!failed) break;
  }
}

// The worker starts the maintenance thread; here the test does, so that its
// allocations are the ones that fail. Without its stop event no thread is started,
// and the search that follows makes what is missing (or takes over the event).
TEST_F(OutOfMemoryTest, AMaintenanceThreadIsNeverStartedWithoutItsStopEvent) {
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, kAllocationLimit);
    bool failed = false;
    {
      AllocationFailure failure(nth);
      engine->StartMaintenanceThread();
      failed = failure.Failed();
    }
    if (engine->maintenanceStopEvent == nullptr) {
      EXPECT_EQ(engine->maintenanceThread, nullptr);
    }
    // A thread that did start is ended here, as the worker's shutdown would end it, so
    // that it is not running while the search below sets up the fields it reads.
    if (engine->maintenanceThread != nullptr) {
      if (engine->maintenanceStopEvent != nullptr) SetEvent(engine->maintenanceStopEvent);
      WaitForSingleObject(engine->maintenanceThread, INFINITE);
      CloseHandle(engine->maintenanceThread);
      engine->maintenanceThread = nullptr;
    }
    ExpectACompleteSearch();
    if (!failed) break;
  }
}

// The component raises a device's arrival or departure through the event sink, which
// queues it in the engine: an item that cannot be queued is E_OUTOFMEMORY to the
// component, and nothing half made is queued.
TEST_F(OutOfMemoryTest, AnEventThatCannotBeQueuedAnswersOutOfMemoryToTheComponent) {
  DeviceFindEventListener* sink = new DeviceFindEventListener();
  sink->AddRef();
  sink->SetOwner(engine.get());
  // Longer than any text kept without an allocation of its own.
  BStr udn((L"uuid:out-of-memory-" + std::wstring(64, L'x')).c_str());
  for (const DISPID event : {DISPID_CpDeviceAppeared, DISPID_CpDeviceDisappeared}) {
    SCOPED_TRACE(event);
    VARIANT arguments[2];  // last first: DeviceAppeared's number, then the UDN
    VariantInit(&arguments[0]);
    arguments[0].vt = VT_I4;
    arguments[0].lVal = 0;
    VariantInit(&arguments[1]);
    arguments[1].vt = VT_BSTR;
    arguments[1].bstrVal = udn.Get();
    DISPPARAMS parameters = event == DISPID_CpDeviceAppeared
                                ? DISPPARAMS{arguments, nullptr, 2, 0}
                                : DISPPARAMS{&arguments[1], nullptr, 1, 0};
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      ASSERT_LT(nth, kAllocationLimit);
      HRESULT answer = E_FAIL;
      bool failed = false;
      {
        AllocationFailure failure(nth);
        answer = sink->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                              nullptr, nullptr, nullptr);
        failed = failure.Failed();
      }
      EXPECT_EQ(answer, failed ? E_OUTOFMEMORY : S_OK);
      size_t queued = 0;
      Base::_NotifyEvent item;
      while (engine->queue.Pop(item)) {
        EXPECT_EQ(item.udn, udn.Get());
        ++queued;
      }
      EXPECT_EQ(queued, failed ? 0u : 1u);
      if (!failed) break;
    }
  }
  sink->SetOwner(nullptr);
  sink->Release();
}

TEST_F(OutOfMemoryTest, ACheckThatCannotBeQueuedAnswersOneAndQueuesNothing) {
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  // Longer than any text kept without an allocation of its own.
  const std::wstring udn = L"uuid:out-of-memory-" + std::wstring(64, L'x');
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_LT(nth, kAllocationLimit);
    long queued = -1;
    bool failed = false;
    {
      AllocationFailure failure(nth);
      queued = engine->CheckDeviceConnection(udn.c_str());
      failed = failure.Failed();
    }
    EXPECT_EQ(queued, failed ? 1 : 0);
    if (!failed) break;
  }
  ASSERT_TRUE(engine->WaitForHandled(Base::NotifyConnectionCheck, udn));
  EXPECT_EQ(engine->Handled(Base::NotifyConnectionCheck).size(), 1u);
  EXPECT_EQ(engine->StopSearch(), 0);
}

}  // namespace
