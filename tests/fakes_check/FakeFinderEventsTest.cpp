#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/fakes/FakeFinder.h"
#include "tests/fakes_check/FakesCheckTest.h"
#include "tests/fakes_check/RecordingSink.h"
#include "tests/support/fakes/FinderContract.h"

namespace {

// The steps a client takes to connect a sink; the first failure is answered.
HRESULT Connect(ICpFinder* finder, IUnknown* sink, DWORD* cookie) {
  // The container and the point are released on return. What remains is the connection, with the
  // finder's reference to the sink, and the cookie that ends it.
  ComPtr<IConnectionPointContainer> container;
  HRESULT result = finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid());
  if (FAILED(result)) return result;
  ComPtr<IConnectionPoint> point;
  result = container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out());
  if (FAILED(result)) return result;
  return point->Advise(sink, cookie);
}

// Looks the connection point up again, so the cookie from Connect is all that a caller has to
// keep.
HRESULT Disconnect(ICpFinder* finder, DWORD cookie) {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  HRESULT result = finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid());
  if (SUCCEEDED(result)) {
    result = container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out());
  }
  // After a failed lookup point is null, so the failure is answered without touching it.
  return SUCCEEDED(result) ? point->Unadvise(cookie) : result;
}

// A variant as text, for comparing arguments: "I4:7", "BSTR:uuid:a", "BSTR:<null>".
std::wstring Describe(const FakeVariant& value) {
  const VARIANT& v = value.Get();
  if (v.vt == VT_I4) return L"I4:" + std::to_wstring(v.lVal);
  // The null check comes first because a std::wstring must not be built from a null pointer.
  if (v.vt == VT_BSTR)
    return L"BSTR:" + (v.bstrVal == nullptr ? L"<null>" : std::wstring(v.bstrVal));
  // Other types show only their number, so an unexpected one fails a comparison with a readable
  // text: an empty variant gives "VT0".
  return L"VT" + std::to_wstring(v.vt);
}

// Keeps the order of the array, which for event arguments is last argument first.
std::vector<std::wstring> Describe(const std::vector<FakeVariant>& values) {
  std::vector<std::wstring> described;
  for (const FakeVariant& value : values) described.push_back(Describe(value));
  return described;
}

class FakeFinderEventsTest : public FakesCheckTest {
 protected:
  // The base goes first: it starts COM and notes the live count before these fakes exist. Counted
  // at the start, they would be missed at the end.
  void SetUp() override {
    FakesCheckTest::SetUp();
    finder_ = FakeFinder::Create();
    sink_ = RecordingSink::Create();
  }
  // The references go before the base's TearDown, which compares the live count and then leaves
  // COM.
  void TearDown() override {
    finder_.Reset();
    sink_.Reset();
    FakesCheckTest::TearDown();
  }

  ComPtr<FakeFinder> finder_;
  ComPtr<RecordingSink> sink_;
};

struct EventCase {
  const char* name;
  std::function<HRESULT(FakeFinder&)> raise;
  DISPID dispid;
  std::vector<std::wstring> rgvarg;  // last argument first
};

// Arguments are raised in the order declared and arrive reversed, as IDispatch has it: (L"uuid:a",
// 7) is expected as I4:7, then BSTR:uuid:a. An argument left out arrives as I4:0.
TEST_F(FakeFinderEventsTest, EachEventReachesTheSinkWithComDispParams) {
  const EventCase cases[] = {
      {"FinderNotice", [](FakeFinder& f) { return f.RaiseFinderNotice(); }, 1, {}},
      {"DeviceAppeared",
       [](FakeFinder& f) { return f.RaiseDeviceAppeared(L"uuid:a", 7); },
       2,
       {L"I4:7", L"BSTR:uuid:a"}},
      {"DeviceAppeared null",
       [](FakeFinder& f) { return f.RaiseDeviceAppeared(nullptr); },
       2,
       {L"I4:0", L"BSTR:<null>"}},
      {"DeviceDisappeared",
       [](FakeFinder& f) { return f.RaiseDeviceDisappeared(L"uuid:b"); },
       3,
       {L"BSTR:uuid:b"}},
      {"FinderReport",
       [](FakeFinder& f) { return f.RaiseFinderReport(1, 2, 3, 4); },
       4,
       {L"I4:4", L"I4:3", L"I4:2", L"I4:1"}},
      {"any DISPID",
       [](FakeFinder& f) {
         // Goes past the named events: any DISPID and argument list can be sent, and the list is
         // reversed in the same way.
         return f.RaiseEvent(5, {FakeVariant::Long(9), FakeVariant::Text(L"x")});
       },
       5,
       {L"BSTR:x", L"I4:9"}},
  };
  DWORD cookie = 0;
  ASSERT_EQ(Connect(finder_.Get(), sink_.Get(), &cookie), S_OK);

  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one sink, so each checks for exactly one more recording and then looks at the
    // last.
    size_t before = sink_->Invocations().size();
    EXPECT_EQ(c.raise(*finder_.Get()), S_OK);
    std::vector<RecordingSink::Invocation> invocations = sink_->Invocations();
    ASSERT_EQ(invocations.size(), before + 1);
    // Refers into the local copy of the recordings, which lives until the end of this round.
    const RecordingSink::Invocation& got = invocations.back();
    EXPECT_EQ(got.dispid, c.dispid);
    EXPECT_THAT(Describe(got.rgvarg), ::testing::ElementsAreArray(c.rgvarg));
    // An event without arguments has to pass a null array, not a pointer to an empty one.
    EXPECT_EQ(got.rgvargIsNull, c.rgvarg.empty());
    EXPECT_TRUE(got.iidIsNull);
    EXPECT_EQ(got.locale, LOCALE_USER_DEFAULT);
    EXPECT_EQ(got.flags, DISPATCH_METHOD);
    EXPECT_EQ(got.namedArguments, 0u);
    EXPECT_TRUE(got.hasResult);
    EXPECT_FALSE(got.hasException);
    EXPECT_FALSE(got.hasArgumentError);
    // Raising is synchronous: Invoke ran on this thread before the call returned.
    EXPECT_EQ(got.thread, std::this_thread::get_id());
  }
}

TEST_F(FakeFinderEventsTest, PostedEventsArriveInOrderOnTheEventThread) {
  // A sink that answers E_FAIL to everything still gets all three events, so a failure neither
  // disconnects it nor stops the queue.
  ComPtr<RecordingSink> failing = RecordingSink::Create(E_FAIL);
  DWORD cookie = 0;
  ASSERT_EQ(Connect(finder_.Get(), failing.Get(), &cookie), S_OK);
  finder_->PostDeviceAppeared(L"uuid:1");
  finder_->PostDeviceDisappeared(L"uuid:1");
  finder_->PostFinderReport(1, 2, 3, 4);
  // The events are delivered on another thread; before this returns, the recordings may be
  // incomplete.
  ASSERT_TRUE(finder_->WaitForEvents());

  std::vector<RecordingSink::Invocation> invocations = failing->Invocations();
  ASSERT_EQ(invocations.size(), 3u);
  EXPECT_EQ(invocations[0].dispid, DISPID_CpDeviceAppeared);
  EXPECT_EQ(invocations[1].dispid, DISPID_CpDeviceDisappeared);
  EXPECT_EQ(invocations[2].dispid, DISPID_CpFinderReport);
  for (const FakeFinder::Delivery& delivery : finder_->Deliveries()) {
    EXPECT_TRUE(delivery.async);
    EXPECT_EQ(delivery.result, E_FAIL);
    EXPECT_EQ(delivery.cookie, cookie);
    EXPECT_EQ(delivery.thread, finder_->EventThreadId());
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
  }
  // The loop above would also pass on an empty list, so the number is checked as well.
  EXPECT_EQ(finder_->Deliveries().size(), 3u);
  EXPECT_EQ(finder_->DroppedEvents(), 0);
}

TEST_F(FakeFinderEventsTest, EventsWithoutASinkAreDroppedAndCounted) {
  // Raising tells the caller that nobody listened. A posted event has no caller left to tell and
  // shows only in the count.
  EXPECT_EQ(finder_->RaiseFinderNotice(), CONNECT_E_NOCONNECTION);
  finder_->PostDeviceAppeared(L"uuid:1");
  // Without this wait the posted event could still be queued when the sink connects, and would
  // reach it.
  ASSERT_TRUE(finder_->WaitForEvents());

  DWORD cookie = 0;
  ASSERT_EQ(Connect(finder_.Get(), sink_.Get(), &cookie), S_OK);
  ASSERT_EQ(Disconnect(finder_.Get(), cookie), S_OK);
  // Only the fixture's own reference is left, so Unadvise gave back the one taken by Advise.
  EXPECT_EQ(sink_->RefCount(), 1u);
  EXPECT_EQ(finder_->RaiseDeviceDisappeared(L"uuid:1"), CONNECT_E_NOCONNECTION);

  // The raised event, the posted one and the one raised after Disconnect.
  EXPECT_EQ(finder_->DroppedEvents(), 3);
  EXPECT_TRUE(finder_->Deliveries().empty());
  EXPECT_TRUE(sink_->Invocations().empty());
}

struct ConnectFailureCase {
  const char* name;
  FakeFinder::Op op;
  HRESULT scripted;
  // The steps up to and including the failing one; a later step in the log would mean that Connect
  // went on after a failure.
  std::vector<std::wstring> log;
};

TEST_F(FakeFinderEventsTest, EachConnectionStepCanBeMadeToFail) {
  const ConnectFailureCase cases[] = {
      {"container",
       FakeFinder::Op::kQueryContainer,
       E_NOINTERFACE,
       {L"QueryInterface(IConnectionPointContainer)"}},
      {"connection point",
       FakeFinder::Op::kFindConnectionPoint,
       E_FAIL,
       {L"QueryInterface(IConnectionPointContainer)", L"FindConnectionPoint"}},
      {"advise",
       FakeFinder::Op::kAdvise,
       CONNECT_E_CANNOTCONNECT,
       {L"QueryInterface(IConnectionPointContainer)", L"FindConnectionPoint", L"Advise"}},
  };
  for (const ConnectFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new finder for each row keeps scripts and logs apart. The sink is shared, so the check
    // after the loop finds a reference left by any row.
    ComPtr<FakeFinder> finder = FakeFinder::Create();
    finder->Fail(c.op, c.scripted);
    DWORD cookie = 0xFEFEFEFE;

    EXPECT_EQ(Connect(finder.Get(), sink_.Get(), &cookie), c.scripted);
    EXPECT_EQ(finder->ConnectionCount(), 0u);
    // Exactly one call, which also makes the index below valid.
    ASSERT_EQ(finder->Calls(c.op).size(), 1u);
    EXPECT_EQ(finder->Calls(c.op)[0].result, c.scripted);
    EXPECT_THAT(finder->Log(), ::testing::ElementsAreArray(c.log));
  }
  EXPECT_EQ(sink_->RefCount(), 1u);
}

TEST_F(FakeFinderEventsTest, FollowsTheFinderContract) {
  // Each call makes a new finder. The ComPtr that is returned has to hold a reference of its own,
  // since the temporary from Create lets go at the end of the statement.
  ExpectFinderContract([] { return ComPtr<ICpFinder>(FakeFinder::Create().Get()); });
}

// The contract's calls on the connection point are recorded, the refused ones too.
TEST_F(FakeFinderEventsTest, ConnectionCallsAreRecordedWithTheirAnswers) {
  ComPtr<IConnectionPointContainer> container;
  // As goes through QueryInterface, which accounts for the first entry of the log.
  ASSERT_EQ(finder_.As(IID_IConnectionPointContainer, &container), S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.Out()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
  ASSERT_EQ(point->Advise(sink_.Get(), &cookie), S_OK);
  // A cookie that was not handed out is refused, and the real connection stays for the next call
  // to end.
  EXPECT_EQ(point->Unadvise(cookie + 1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);

  // Seven entries: one query and two each of the lookups, advises and unadvises, the first of each
  // pair being the refused one.
  EXPECT_THAT(finder_->Log(),
              ::testing::ElementsAre(L"QueryInterface(IConnectionPointContainer)",
                                     L"FindConnectionPoint", L"FindConnectionPoint", L"Advise",
                                     L"Advise", L"Unadvise", L"Unadvise"));
  std::vector<FakeFinder::Call> advised = finder_->Calls(FakeFinder::Op::kAdvise);
  EXPECT_EQ(advised[0].result, E_POINTER);
  // The record holds a LONG and cookies are DWORDs, hence the cast. A successful Advise records
  // the cookie it gave out.
  EXPECT_EQ(advised[1].number, static_cast<LONG>(cookie));
  std::vector<FakeFinder::Call> unadvised = finder_->Calls(FakeFinder::Op::kUnadvise);
  EXPECT_EQ(unadvised[0].result, CONNECT_E_NOCONNECTION);
  EXPECT_EQ(unadvised[1].number, static_cast<LONG>(cookie));
}

// A latch for the sink's Invoke to wait on, with a bounded wait.
class Gate {
 public:
  // Nothing closes the gate again, so a Wait that comes after Open returns at once.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers both a gate opened before the wait and a spurious wakeup. False means
    // that the time ran out, so a broken test ends instead of hanging.
    return changed_.wait_for(lock, FakeObject::kDefaultWait, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST_F(FakeFinderEventsTest, UnadviseDoesNotWaitForAnInvokeInProgress) {
  Gate entered;
  Gate release;
  // Runs inside Invoke on the event thread: it reports that the call has begun, then keeps it
  // there. The gates are captured by reference and have to outlive the call.
  sink_->SetHook([&] {
    entered.Open();
    release.Wait();
  });
  DWORD cookie = 0;
  ASSERT_EQ(Connect(finder_.Get(), sink_.Get(), &cookie), S_OK);
  finder_->PostDeviceAppeared(L"uuid:1");
  // From here on the first Invoke is known to be in progress, which the checks below depend on.
  ASSERT_TRUE(entered.Wait());

  // If Unadvise waited for the Invoke, it would wait for a gate that this thread opens only
  // further down. The hook would then time out, and the reference count below would be 1 instead
  // of 2.
  EXPECT_EQ(Disconnect(finder_.Get(), cookie), S_OK);
  finder_->PostDeviceDisappeared(L"uuid:1");
  // The Invoke in progress still holds the fake's reference to the sink.
  EXPECT_EQ(sink_->RefCount(), 2u);
  // Has to come before WaitForEvents, since the held Invoke is one of the events waited for.
  release.Open();
  ASSERT_TRUE(finder_->WaitForEvents());

  // The first event was delivered before the disconnect; the second was posted after it and
  // dropped.
  EXPECT_EQ(sink_->Invocations().size(), 1u);
  EXPECT_EQ(finder_->DroppedEvents(), 1);
  EXPECT_EQ(sink_->RefCount(), 1u);
}

TEST_F(FakeFinderEventsTest, EventsRaceWithAdviseAndUnadvise) {
  constexpr int kEvents = 500;
  std::atomic<bool> done{false};
  // done is tested only between rounds, so a connection that was made is also undone before the
  // thread ends.
  std::thread connector([&] {
    while (!done) {
      DWORD cookie = 0;
      if (SUCCEEDED(Connect(finder_.Get(), sink_.Get(), &cookie))) {
        Disconnect(finder_.Get(), cookie);
      }
    }
  });
  for (int i = 0; i < kEvents; ++i) {
    // Even numbers are posted and odd ones raised, 250 of each, so both ways of delivery meet the
    // connecting thread.
    if (i % 2 == 0) {
      finder_->PostDeviceAppeared(L"uuid:1", i);
    } else {
      finder_->RaiseDeviceDisappeared(L"uuid:1");
    }
  }
  // The queue is emptied while the other thread still connects and disconnects; only then is that
  // thread told to stop.
  ASSERT_TRUE(finder_->WaitForEvents());
  done = true;
  connector.join();

  // How many events find a sink differs from run to run, but each is either delivered or dropped,
  // so the sum is 500.
  EXPECT_EQ(finder_->Deliveries().size() + finder_->DroppedEvents(), size_t{kEvents});
  EXPECT_EQ(sink_->Invocations().size(), finder_->Deliveries().size());
  EXPECT_EQ(finder_->ConnectionCount(), 0u);
}

TEST_F(FakeFinderEventsTest, QueuedEventsKeepTheFinderAlive) {
  // The finder and its two header sets.
  const long withoutFinder = FakeObject::LiveCount() - 3;
  DWORD cookie = 0;
  ASSERT_EQ(Connect(finder_.Get(), sink_.Get(), &cookie), S_OK);
  Gate release;
  // Holds the first event in Invoke, so the second is still queued when the test lets go of the
  // finder.
  sink_->SetHook([&] { release.Wait(); });
  finder_->PostFinderNotice();
  finder_->PostFinderNotice();
  // Drops the test's reference. The events not yet finished keep the finder and its header sets
  // alive, as the next check shows.
  finder_.Reset();
  EXPECT_EQ(FakeObject::LiveCount(), withoutFinder + 3);

  // The last event releases the finder on its own event thread, which then ends.
  release.Open();
  // With finder_ reset there is nothing to call WaitForEvents on, so the live count is polled, up
  // to a deadline.
  auto deadline = std::chrono::steady_clock::now() + FakeObject::kDefaultWait;
  while (FakeObject::LiveCount() != withoutFinder && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(FakeObject::LiveCount(), withoutFinder);
  EXPECT_EQ(sink_->Invocations().size(), 2u);
  // Nobody called Unadvise: the finder gave back its reference to the sink when it went away.
  EXPECT_EQ(sink_->RefCount(), 1u);
}

}  // namespace
