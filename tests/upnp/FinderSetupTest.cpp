#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "engine/DeviceSearcherImpl.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "upnp/DeviceFindEventListener.h"

// The engine makes its event sink with a non-throwing new. Armed, this replacement
// fails the next non-throwing allocation of a sink's size, once; every other
// allocation goes to the ordinary operator new, so deletes stay matched.
namespace {
std::atomic<bool> failNextSinkAllocation{false};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The size is compared first, so an allocation of another size leaves the flag armed. The
  // exchange reads and clears the flag in one step, so two threads cannot both take the failure.
  if (size == sizeof(DeviceFindEventListener) && failNextSinkAllocation.exchange(false)) {
    return nullptr;
  }
  // The ordinary operator new throws when memory runs out, and an exception leaving this noexcept
  // function would end the program.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using testing::ElementsAre;
using Op = FakeFinder::Op;
using Base = DeviceSearcherImplBase;

// The finder set-up runs on the worker, inside its COM apartment; these tests call
// it directly on the test's thread, which joins the apartment for the test.
class FinderSetupTest : public testing::Test {
 protected:
  // Members are initialized in the order of their declaration: the apartment comes first, and the
  // live count is taken before the component exists, so the component's own objects are not part
  // of it.
  FinderSetupTest()
      : apartment(CoInitializeEx(nullptr, COINIT_MULTITHREADED)),
        liveBefore(FakeObject::LiveCount()),
        component(std::make_unique<FakeComponent>()) {}
  ~FinderSetupTest() override {
    // The engine goes first so that its references are dropped before the finders are examined.
    // The component must last through the loop, which reads the finders from it, and must be gone
    // before the live count is compared.
    engine.reset();
    for (size_t i = 0; i < component->FindersCreated(); ++i) {
      EXPECT_TRUE(component->Finder(i).Released()) << "finder " << i;
      EXPECT_EQ(component->Finder(i).CallsAfterRelease(), 0) << "finder " << i;
    }
    component.reset();
    EXPECT_EQ(FakeObject::LiveCount(), liveBefore);
    // A thread already in the apartment gets S_FALSE, which also counts as success and also needs
    // its matching CoUninitialize.
    if (SUCCEEDED(apartment)) CoUninitialize();
  }

  // The items queued so far, as "kind udn".
  std::vector<std::wstring> Queued() {
    std::vector<std::wstring> items;
    Base::_NotifyEvent item;
    while (engine->queue.Pop(item)) items.push_back(std::to_wstring(item.kind) + L" " + item.udn);
    return items;
  }

  // The engine's finder and sink are both gone, and no connection is left.
  void ExpectNothingHeld() {
    EXPECT_EQ(engine->finder, nullptr);
    EXPECT_EQ(engine->eventSink, nullptr);
    for (size_t i = 0; i < component->FindersCreated(); ++i) {
      EXPECT_EQ(component->Finder(i).ConnectionCount(), 0u);
    }
  }

  HRESULT apartment;
  RegistryFile registry;
  long liveBefore;
  std::unique_ptr<FakeComponent> component;
  std::unique_ptr<DeviceSearcherImpl> engine = std::make_unique<DeviceSearcherImpl>();
};

TEST_F(FinderSetupTest, CreatesConfiguresConnectsAndHandsTheHeadersOver) {
  ASSERT_TRUE(engine->CreateDeviceFinder());
  ASSERT_EQ(component->FindersCreated(), 1u);
  FakeFinder& finder = component->Finder(0);
  EXPECT_EQ(engine->finder, static_cast<ICpFinder*>(&finder));
  ASSERT_NE(engine->eventSink, nullptr);
  EXPECT_EQ(finder.ConnectionCount(), 1u);
  std::vector<FakeFinder::Call> advise = finder.Calls(Op::kAdvise);
  ASSERT_EQ(advise.size(), 1u);
  // For Advise the logged number is the connection's cookie. The sink keeps it, and Unadvise must
  // later receive the same number.
  EXPECT_EQ(engine->eventSink->cookie, static_cast<DWORD>(advise[0].number));
  EXPECT_THAT(finder.Log(),
              ElementsAre(L"SetTimeout(3000)", L"QueryInterface(IConnectionPointContainer)",
                          L"FindConnectionPoint", L"Advise", L"GetHeaderSetB", L"GetHeaderSetA"));
  EXPECT_EQ(finder.HeaderSetB().Headers().size(), 2u);
  EXPECT_EQ(finder.HeaderSetA().Headers().size(), 2u);

  DeviceFindEventListener* sink = engine->eventSink;
  // The extra reference keeps the sink alive past the engine's release, so its cookie can still be
  // read; it is then back at the value a new sink starts with.
  sink->AddRef();
  engine->ReleaseDeviceFinder();
  std::vector<FakeFinder::Call> unadvise = finder.Calls(Op::kUnadvise);
  ASSERT_EQ(unadvise.size(), 1u);
  EXPECT_EQ(unadvise[0].number, advise[0].number);
  EXPECT_EQ(sink->cookie, 0xFEFEFEFEu);
  ExpectNothingHeld();
  sink->Release();
}

TEST_F(FinderSetupTest, ReusesAFinderItAlreadyHolds) {
  ComPtr<FakeFinder> own = FakeFinder::Create();
  // The temporary ComPtr takes a second reference and Detach hands it to the engine, so `own` is
  // left with a count of 1 once the engine lets go.
  engine->finder = ComPtr<ICpFinder>(own.Get()).Detach();
  ASSERT_TRUE(engine->CreateDeviceFinder());
  EXPECT_EQ(component->CreationAttempts(), 0);
  EXPECT_EQ(engine->finder, static_cast<ICpFinder*>(own.Get()));
  EXPECT_EQ(own->ConnectionCount(), 1u);
  engine->ReleaseDeviceFinder();
  EXPECT_EQ(own->ConnectionCount(), 0u);
  EXPECT_EQ(own->RefCount(), 1u) << "the engine released its reference";
}

struct TimeoutCase {
  // A dword is written in hexadecimal, so dword:000001f4 is 500. A stored 0 is passed on as 0,
  // while a quoted string, even "500", gives the same 3000 as no value.
  const wchar_t* stored;  // .reg data, or null for none
  LONG expected;
};

void PrintTo(const TimeoutCase& value, std::ostream* out) {
  *out << (value.stored == nullptr ? "absent" : "stored") << " gives " << value.expected;
}

class FinderTimeoutTest : public FinderSetupTest,
                          public testing::WithParamInterface<TimeoutCase> {};

TEST_P(FinderTimeoutTest, HandsTheSettingToSetTimeout) {
  // The engine already exists at this point, so the setting has to be read after its construction
  // for this value to count.
  if (GetParam().stored != nullptr) registry.SetRaw(L"dfcto", GetParam().stored);
  ASSERT_TRUE(engine->CreateDeviceFinder());
  std::vector<FakeFinder::Call> calls = component->Finder(0).Calls(Op::kSetTimeout);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].number, GetParam().expected);
  engine->ReleaseDeviceFinder();
}

INSTANTIATE_TEST_SUITE_P(Settings, FinderTimeoutTest,
                         testing::Values(TimeoutCase{nullptr, 3000},
                                         TimeoutCase{L"dword:000001f4", 500},
                                         TimeoutCase{L"dword:00000000", 0},
                                         TimeoutCase{L"\"500\"", 3000}));

TEST_F(FinderSetupTest, AFailingSetTimeoutOrHeaderSetIsIgnored) {
  // The failures are attached to finder 0 before the engine creates it. Neither the timeout nor
  // header set B is needed for events to arrive, so creation still succeeds with its connection in
  // place.
  component->Finder(0).Fail(Op::kSetTimeout, E_FAIL).Fail(Op::kGetHeaderSetB, E_FAIL);
  EXPECT_TRUE(engine->CreateDeviceFinder());
  EXPECT_EQ(component->Finder(0).ConnectionCount(), 1u);
  engine->ReleaseDeviceFinder();
  ExpectNothingHeld();
}

TEST_F(FinderSetupTest, WithoutARegisteredClassNothingIsCreated) {
  component.reset();
  EXPECT_FALSE(engine->CreateDeviceFinder());
  EXPECT_EQ(engine->finder, nullptr);
  EXPECT_EQ(engine->eventSink, nullptr);
  // The fixture's destructor reads the component without a null check, so one must exist again.
  component = std::make_unique<FakeComponent>();
}

TEST_F(FinderSetupTest, AFailedCreationChangesNothingAndTheNextOneTriesAgain) {
  component->FailNthCreation(1, E_OUTOFMEMORY);
  EXPECT_FALSE(engine->CreateDeviceFinder());
  EXPECT_EQ(engine->finder, nullptr);
  EXPECT_EQ(engine->eventSink, nullptr);
  EXPECT_TRUE(engine->CreateDeviceFinder());
  // The failed attempt is counted too, which makes two.
  EXPECT_EQ(component->CreationAttempts(), 2);
  engine->ReleaseDeviceFinder();
}

TEST_F(FinderSetupTest, WhenTheSinkCannotBeMadeTheFinderIsReleased) {
  failNextSinkAllocation = true;
  EXPECT_FALSE(engine->CreateDeviceFinder());
  // Disarms the flag in case creation never reached the sink's allocation, so that it cannot fail
  // one in a later test.
  failNextSinkAllocation = false;
  ExpectNothingHeld();
  EXPECT_EQ(component->Finder(0).CallCount(Op::kAdvise), 0);
  EXPECT_TRUE(component->Finder(0).Released());
}

struct ConnectFailure {
  Op op;
  HRESULT result;
};

void PrintTo(const ConnectFailure& value, std::ostream* out) {
  *out << "op " << static_cast<int>(value.op);
}

class ConnectFailureTest : public FinderSetupTest,
                           public testing::WithParamInterface<ConnectFailure> {};

// The three steps come before the header sets are read, so a failure in one of them must leave
// header set B unread. The second creation gets finder 1, which has no failure attached, and
// therefore succeeds.
TEST_P(ConnectFailureTest, ReleasesFinderAndSinkAndTheNextCreationStartsAgain) {
  component->Finder(0).Fail(GetParam().op, GetParam().result);
  EXPECT_FALSE(engine->CreateDeviceFinder());
  ExpectNothingHeld();
  EXPECT_EQ(component->Finder(0).CallCount(Op::kGetHeaderSetB), 0);
  EXPECT_TRUE(component->Finder(0).Released());

  ASSERT_TRUE(engine->CreateDeviceFinder());
  EXPECT_EQ(component->CreationAttempts(), 2);
  EXPECT_EQ(component->Finder(1).ConnectionCount(), 1u);
  engine->ReleaseDeviceFinder();
}

INSTANTIATE_TEST_SUITE_P(Steps, ConnectFailureTest,
                         testing::Values(ConnectFailure{Op::kQueryContainer, E_NOINTERFACE},
                                         ConnectFailure{Op::kFindConnectionPoint,
                                                        CONNECT_E_NOCONNECTION},
                                         ConnectFailure{Op::kAdvise, CONNECT_E_CANNOTCONNECT}));

TEST_F(FinderSetupTest, ReleaseIgnoresDisconnectionFailuresAndIsSafeWhenEmpty) {
  engine->ReleaseDeviceFinder();
  ASSERT_TRUE(engine->CreateDeviceFinder());
  // A failed Unadvise must not stop the engine from dropping its finder and sink. The release
  // calls before creation and after the first release cover the state in which it holds neither.
  component->Finder(0).Fail(Op::kUnadvise, E_FAIL);
  engine->ReleaseDeviceFinder();
  EXPECT_EQ(engine->finder, nullptr);
  EXPECT_EQ(engine->eventSink, nullptr);
  engine->ReleaseDeviceFinder();
  // The fake still holds the sink; the component's destruction releases it.
}

TEST_F(FinderSetupTest, ASinkOutlivingTheReleaseReachesNobody) {
  ASSERT_TRUE(engine->CreateDeviceFinder());
  DeviceFindEventListener* sink = engine->eventSink;
  sink->AddRef();
  engine->ReleaseDeviceFinder();
  EXPECT_EQ(sink->OnDeviceAppeared(nullptr, 0), E_FAIL);
  EXPECT_EQ(sink->OnDeviceDisappeared(nullptr), E_FAIL);
  // The sink still refuses events when the engine itself is gone, so it must not reach back into
  // the engine.
  engine.reset();
  EXPECT_EQ(sink->OnFinderNotice(), E_FAIL);
  sink->Release();
}

TEST_F(FinderSetupTest, DeviceEventsBecomeQueuedItemsAndWakeTheWorker) {
  // An auto-reset event, initially unset: a successful wait consumes the signal, so the wait after
  // the second event proves that it was signaled anew.
  engine->queueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(engine->CreateDeviceFinder());
  FakeFinder& finder = component->Finder(0);
  EXPECT_EQ(finder.RaiseDeviceAppeared(L"uuid:a", 5), S_OK);
  EXPECT_EQ(WaitForSingleObject(engine->queueEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(finder.RaiseDeviceDisappeared(L"uuid:a"), S_OK);
  EXPECT_EQ(WaitForSingleObject(engine->queueEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(finder.RaiseDeviceAppeared(L"uuid:a"), S_OK);
  EXPECT_EQ(finder.RaiseDeviceAppeared(nullptr), S_OK);
  EXPECT_EQ(finder.RaiseDeviceDisappeared(nullptr), S_OK);
  // Repeated events for one UDN are kept as separate items, in order, and a null UDN is queued as
  // empty text.
  EXPECT_THAT(Queued(), ElementsAre(L"0 uuid:a", L"1 uuid:a", L"0 uuid:a", L"0 ", L"1 "));
  // The last three events leave one signal between them. This wait consumes it, so the timeout
  // below shows that the four events without a device did not signal again.
  EXPECT_EQ(WaitForSingleObject(engine->queueEvent, 0), WAIT_OBJECT_0);

  EXPECT_EQ(finder.RaiseFinderNotice(), S_OK);
  EXPECT_EQ(finder.RaiseFinderReport(1, 2, 3, 4), S_OK);
  EXPECT_EQ(finder.RaiseEvent(5, {FakeVariant::Text(L"uuid:b")}), S_OK);
  EXPECT_EQ(finder.RaiseEvent(0, {}), S_OK);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(WaitForSingleObject(engine->queueEvent, 0), WAIT_TIMEOUT);

  // The finder is released before the handle is closed, so no event can signal a closed handle,
  // and the field is then cleared so the engine does not keep it.
  engine->ReleaseDeviceFinder();
  CloseHandle(engine->queueEvent);
  engine->queueEvent = nullptr;
}

TEST_F(FinderSetupTest, EventsFromTheComponentsThreadAreQueuedInOrder) {
  ASSERT_TRUE(engine->CreateDeviceFinder());
  FakeFinder& finder = component->Finder(0);
  for (int i = 0; i < 20; ++i) {
    finder.PostDeviceAppeared((L"uuid:" + std::to_wstring(i)).c_str());
    // The notices are mixed in to show that they take no place in the queue: 40 events give 20
    // items.
    finder.PostFinderNotice();
  }
  // The events arrive on another thread, so the queue may be read only after they have all been
  // delivered.
  ASSERT_TRUE(finder.WaitForEvents());
  std::vector<std::wstring> queued = Queued();
  ASSERT_EQ(queued.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(queued[i], L"0 uuid:" + std::to_wstring(i));
  for (const FakeFinder::Delivery& delivery : finder.Deliveries()) {
    EXPECT_EQ(delivery.result, S_OK);
  }
  engine->ReleaseDeviceFinder();
}

}  // namespace
