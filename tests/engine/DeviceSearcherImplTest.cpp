#include <string>
#include <thread>

#include "engine/DeviceSearcherImpl.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/recorders/StatementRecorder.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using Op = FakeFinder::Op;

using DeviceSearcherImplTest = EngineTest;

// Both calls with a result answer 1 when no search is started. PolingDiscovery returns nothing, so
// the creation count and the null handles have to show that it started nothing either.
TEST_F(DeviceSearcherImplTest, NeverStartedHasNothingToActOn) {
  EXPECT_EQ(engine->StopSearch(), 1);
  EXPECT_EQ(engine->CheckDeviceConnection(L"uuid:x"), 1);
  engine->PolingDiscovery();
  DeviceSearcherImplBase::_NotifyEvent item;
  EXPECT_FALSE(engine->queue.Pop(item));
  EXPECT_EQ(component->CreationAttempts(), 0);
  EXPECT_EQ(engine->queueEvent, nullptr);
  EXPECT_EQ(engine->stopEvent, nullptr);
  EXPECT_EQ(engine->workerThread, nullptr);
}

TEST_F(DeviceSearcherImplTest, RunningSearchAnswersEveryOperation) {
  HostCallRecorder host;
  ASSERT_EQ(engine->StartSearch(&host), 0);
  ASSERT_TRUE(SearchBegun());
  FakeFinder& finder = component->Finder(0);
  EXPECT_EQ(finder.Calls(Op::kBeginSearch)[0].text, FakeText(L"upnp:rootdevice"));
  // Needs no wait: the sink is advised before BeginSearch, and SearchBegun has already seen that
  // call.
  EXPECT_EQ(finder.ConnectionCount(), 1u);

  EXPECT_EQ(engine->StartSearch(&host), 0);
  EXPECT_EQ(engine->CheckDeviceConnection(L"uuid:checked"), 0);
  ASSERT_TRUE(engine->WaitForHandled(DeviceSearcherImplBase::NotifyConnectionCheck, 1));
  // The handler records an item before it calls the host, so the handled count alone does not
  // prove that the callback has arrived.
  EXPECT_TRUE(host.WaitForCall(L"checked uuid:checked", kWaitForLimit));
  engine->PolingDiscovery();
  // Read without waiting: SearchAgain has to be called before PolingDiscovery returns, not later
  // by the worker.
  EXPECT_EQ(finder.CallCount(Op::kSearchAgain), 1);
  EXPECT_EQ(component->CreationAttempts(), 1) << "a second StartSearch starts nothing";

  EXPECT_EQ(engine->StopSearch(), 0);
  // From here on nothing is waited for, because the worker's whole shutdown must be over when
  // StopSearch returns.
  EXPECT_EQ(finder.CallCount(Op::kEndSearch), 1);
  EXPECT_EQ(finder.CallCount(Op::kUnadvise), 1);
  EXPECT_EQ(finder.ConnectionCount(), 0u);
  EXPECT_EQ(engine->finder, nullptr);
  EXPECT_EQ(engine->eventSink, nullptr);
  EXPECT_EQ(engine->workerThread, nullptr);
  EXPECT_EQ(engine->stopEvent, nullptr);
  EXPECT_EQ(engine->queueEvent, nullptr);
  EXPECT_EQ(engine->maintenanceThread, nullptr);
  EXPECT_EQ(engine->maintenanceStopEvent, nullptr);
  // The recorder is a local that dies before the fixture destroys the engine, so a pointer kept
  // here would dangle.
  EXPECT_EQ(engine->host, nullptr);
}

TEST_F(DeviceSearcherImplTest, StoppedSearchHasNothingToActOn) {
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  ASSERT_EQ(engine->StopSearch(), 0);
  EXPECT_EQ(engine->StopSearch(), 1);
  EXPECT_EQ(engine->CheckDeviceConnection(L"uuid:x"), 1);
  engine->PolingDiscovery();
  // The finder of the stopped search still exists in the fake, which makes a poll that reached it
  // visible as a count of 1.
  EXPECT_EQ(component->Finder(0).CallCount(Op::kSearchAgain), 0);
  DeviceSearcherImplBase::_NotifyEvent item;
  EXPECT_FALSE(engine->queue.Pop(item));
}

TEST_F(DeviceSearcherImplTest, RestartRunsACompleteNewSearchForTheNewHost) {
  HostCallRecorder first;
  HostCallRecorder second;
  ASSERT_EQ(engine->StartSearch(&first), 0);
  ASSERT_TRUE(SearchBegun(0));
  ASSERT_EQ(engine->StopSearch(), 0);

  ASSERT_EQ(engine->StartSearch(&second), 0);
  // The argument is the index of the finder. Each start creates one of its own, so the second
  // search is finder 1 and the attempts add up to 2.
  ASSERT_TRUE(SearchBegun(1));
  EXPECT_EQ(component->CreationAttempts(), 2);
  ASSERT_TRUE(component->Finder(1).WaitForConnections(1));
  component->Finder(1).PostDeviceAppeared(L"uuid:again");
  EXPECT_TRUE(second.WaitForCall(L"added uuid:again", kWaitForLimit));
  EXPECT_EQ(engine->CheckDeviceConnection(L"uuid:c"), 0);
  EXPECT_TRUE(second.WaitForCall(L"checked uuid:c", kWaitForLimit));
  engine->PolingDiscovery();
  EXPECT_EQ(component->Finder(1).CallCount(Op::kSearchAgain), 1);
  EXPECT_EQ(engine->StopSearch(), 0);
  EXPECT_TRUE(first.Calls().empty()) << "nothing reached the first host, early or late";
}

TEST_F(DeviceSearcherImplTest, CallbacksGoToTheHostGivenFirst) {
  HostCallRecorder first;
  HostCallRecorder second;
  ASSERT_EQ(engine->StartSearch(&first), 0);
  ASSERT_EQ(engine->StartSearch(&second), 0);
  ASSERT_TRUE(SearchBegun());
  ASSERT_TRUE(component->Finder(0).WaitForConnections(1));
  component->Finder(0).PostDeviceAppeared(L"uuid:a");
  component->Finder(0).PostDeviceDisappeared(L"uuid:a");
  // Waiting for the removal is enough: items are handled in the order they were queued, so the
  // arrival has been reported by then and the list is complete.
  ASSERT_TRUE(first.WaitForCall(L"removed uuid:a", kWaitForLimit));
  EXPECT_THAT(first.Calls(), ElementsAre(L"added uuid:a", L"removed uuid:a"));
  EXPECT_TRUE(second.Calls().empty());
}

TEST_F(DeviceSearcherImplTest, ANullHostRunsTheSearchAndIsNeverCalled) {
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  ASSERT_TRUE(component->Finder(0).WaitForConnections(1));
  component->Finder(0).PostDeviceAppeared(L"uuid:a");
  // With no host to wait on, the engine's own record shows that the item was handled. It is
  // written before the handler looks at the host pointer.
  EXPECT_TRUE(engine->WaitForHandled(DeviceSearcherImplBase::NotifyDeviceAdded, L"uuid:a"));
  EXPECT_EQ(engine->CheckDeviceConnection(L"uuid:b"), 0);
  EXPECT_TRUE(engine->WaitForHandled(DeviceSearcherImplBase::NotifyConnectionCheck, L"uuid:b"));
  EXPECT_EQ(engine->host, nullptr);
}

TEST_F(DeviceSearcherImplTest, CheckOfANullUdnQueuesNothing) {
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  // Null is refused with 1, while the empty text is an ordinary item. The null call comes first,
  // so anything queued for it would be handled before the empty one and make the size below 2.
  EXPECT_EQ(engine->CheckDeviceConnection(nullptr), 1);
  EXPECT_EQ(engine->CheckDeviceConnection(L""), 0);
  ASSERT_TRUE(engine->WaitForHandled(DeviceSearcherImplBase::NotifyConnectionCheck, 1));
  EXPECT_EQ(engine->StopSearch(), 0);
  std::vector<HandledItem> checks = engine->Handled(DeviceSearcherImplBase::NotifyConnectionCheck);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].udn, L"");
}

TEST_F(DeviceSearcherImplTest, StartUpResetMarksEveryRowButTheFirstAbsentAtEachStart) {
  database.Exec(
      "INSERT INTO server_tbl (server_id, uuid, status) VALUES (1, 'uuid:one', 1), "
      "(2, 'uuid:two', 1), (3, 'uuid:three', 2), (7, 'uuid:seven', 1)");
  StatementRecorder statements;
  // The inner query fixes the row order, which group_concat alone would not guarantee.
  const char kStatuses[] =
      "SELECT group_concat(status, ',') FROM "
      "(SELECT status FROM server_tbl ORDER BY server_id)";
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(0));
  // Rows 1, 2, 3 and 7 held 1,1,2,1. Only server_id 1 keeps its status; the 2 of row 3 is cleared
  // like the ones. The reset runs before BeginSearch, so it is finished here.
  EXPECT_EQ(database.Value(kStatuses), "1,0,0,0");
  // The maintenance pass that follows runs statements of its own.
  const std::wstring kReset = L"UPDATE server_tbl SET status = 0 WHERE server_id != 1";
  EXPECT_THAT(statements.Statements(), Contains(kReset).Times(1));

  // Puts every row back to 1, so that both a reset done by the stop and the one expected from the
  // second start would show.
  database.Exec("UPDATE server_tbl SET status = 1");
  ASSERT_EQ(engine->StopSearch(), 0);
  EXPECT_EQ(database.Value(kStatuses), "1,1,1,1") << "a stop changes no row";
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(1));
  EXPECT_EQ(database.Value(kStatuses), "1,0,0,0");
  EXPECT_THAT(statements.Statements(), Contains(kReset).Times(2));
}

TEST_F(DeviceSearcherImplTest, StartUpWithoutADatabaseStillSearches) {
  const std::string missing = database.Path() + ".missing";
  RegistryFile registry;
  registry.SetStringUnder(RegistryFile::kDatabaseKey, L"Path",
                          std::wstring(missing.begin(), missing.end()));
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  EXPECT_TRUE(SearchBegun());
  // Without its database the engine loses neither the worker nor the maintenance thread: the item
  // is still posted and handled.
  EXPECT_TRUE(engine->WaitForHandled(DeviceSearcherImplBase::NotifyMaintenance, 1));
  EXPECT_EQ(engine->StopSearch(), 0);
}

// With stored false nothing is written to the registry, and the three numbers are the defaults
// expected from the engine.
struct DatabaseSettingsCase {
  bool stored;
  int32_t busyTimeout;
  int32_t retryInterval;
  int32_t retryCount;
};

// Found by googletest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const DatabaseSettingsCase& value, std::ostream* out) {
  *out << value.busyTimeout << "/" << value.retryInterval << "/" << value.retryCount;
}

// EngineTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DatabaseSettingsTest : public EngineTest,
                             public testing::WithParamInterface<DatabaseSettingsCase> {};

TEST_P(DatabaseSettingsTest, AreReadAtEachStart) {
  if (GetParam().stored) {
    // A timeout of -1 is stored as the DWORD 0xFFFFFFFF and must be read back as -1.
    registry.SetDword(L"dbto", static_cast<DWORD>(GetParam().busyTimeout));
    registry.SetDword(L"dbri", static_cast<DWORD>(GetParam().retryInterval));
    registry.SetDword(L"dbrc", static_cast<DWORD>(GetParam().retryCount));
  }
  EXPECT_EQ(engine->dbRetryCount, 0) << "before the first start";
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun());
  EXPECT_EQ(engine->dbBusyTimeout, GetParam().busyTimeout);
  EXPECT_EQ(engine->dbRetryInterval, GetParam().retryInterval);
  EXPECT_EQ(engine->dbRetryCount, GetParam().retryCount);

  // 9 differs from the retry count of every case (50, 3 and 0), so a value read too early or not
  // read again cannot pass unnoticed.
  registry.SetDword(L"dbrc", 9);
  EXPECT_EQ(engine->dbRetryCount, GetParam().retryCount) << "kept for the whole search";
  ASSERT_EQ(engine->StopSearch(), 0);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(SearchBegun(1));
  EXPECT_EQ(engine->dbRetryCount, 9);
}

// The second case uses three different numbers, so that swapped settings show; the third checks
// that a stored 0 is kept and not replaced by the default.
INSTANTIATE_TEST_SUITE_P(Settings, DatabaseSettingsTest,
                         testing::Values(DatabaseSettingsCase{false, -1, 100, 50},
                                         DatabaseSettingsCase{true, 250, 7, 3},
                                         DatabaseSettingsCase{true, -1, 0, 0}));

// The worker ends on its own; the search still counts as started.
void ExpectEndedSearchAnswers(RecordingEngine& engine) {
  // The caller must have seen WorkerEnded first, as these fields are read without a lock while
  // they belong to the worker.
  EXPECT_EQ(engine.maintenanceThread, nullptr);
  EXPECT_EQ(engine.maintenanceStopEvent, nullptr);
  EXPECT_EQ(engine.finder, nullptr);
  EXPECT_EQ(engine.eventSink, nullptr);
  EXPECT_EQ(engine.StartSearch(nullptr), 0);
  // Queueing still succeeds because the search counts as started, but no worker is left to pop the
  // item; it stays until StopSearch empties the queue.
  EXPECT_EQ(engine.CheckDeviceConnection(L"uuid:never"), 0);
  engine.PolingDiscovery();
  EXPECT_TRUE(engine.Handled().empty()) << "nothing is processed, not even maintenance";
  EXPECT_EQ(engine.StopSearch(), 0);
  DeviceSearcherImplBase::_NotifyEvent item;
  EXPECT_FALSE(engine.queue.Pop(item)) << "StopSearch discards what was queued";
  EXPECT_EQ(engine.StopSearch(), 1);
}

TEST_F(DeviceSearcherImplTest, WithoutARegisteredFinderTheWorkerEndsAndALaterStartTriesAgain) {
  component.reset();
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(WorkerEnded());
  ExpectEndedSearchAnswers(*engine);

  // A new component counts from zero, hence one attempt below although this is the second start.
  component = std::make_unique<FakeComponent>();
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  EXPECT_TRUE(SearchBegun());
  EXPECT_EQ(component->CreationAttempts(), 1);
}

TEST_F(DeviceSearcherImplTest, WhenTheComponentRefusesTheFinderTheWorkerEnds) {
  component->FailNthCreation(1, E_OUTOFMEMORY);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(WorkerEnded());
  ExpectEndedSearchAnswers(*engine);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  // The refused creation counts as an attempt but yields no finder, so the successful one is
  // finder 0 with two attempts made.
  EXPECT_TRUE(SearchBegun());
  EXPECT_EQ(component->CreationAttempts(), 2);
}

TEST_F(DeviceSearcherImplTest, WhenAdviseIsRefusedTheWorkerEndsAndALaterStartCreatesANewFinder) {
  component->Finder(0).Fail(Op::kAdvise, CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(WorkerEnded());
  // Advise comes before BeginSearch, and its failure ends the start-up there. The finder itself
  // had been created, so the next search gets finder 1.
  EXPECT_EQ(component->Finder(0).CallCount(Op::kBeginSearch), 0);
  ExpectEndedSearchAnswers(*engine);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  EXPECT_TRUE(SearchBegun(1));
  EXPECT_EQ(component->CreationAttempts(), 2);
}

TEST_F(DeviceSearcherImplTest, WhenBeginSearchFailsTheWorkerUndoesItsStartUpAndEnds) {
  component->Finder(0).Fail(Op::kBeginSearch, E_FAIL);
  ASSERT_EQ(engine->StartSearch(nullptr), 0);
  ASSERT_TRUE(WorkerEnded());
  FakeFinder& finder = component->Finder(0);
  // EndSearch is called even though BeginSearch failed, and the sink that was already connected is
  // taken off again.
  EXPECT_THAT(finder.Log(), Contains(L"EndSearch"));
  EXPECT_EQ(finder.CallCount(Op::kUnadvise), 1);
  EXPECT_EQ(finder.ConnectionCount(), 0u);
  ExpectEndedSearchAnswers(*engine);
}

TEST_F(DeviceSearcherImplTest, DestroyingARunningEngineStopsItsSearch) {
  HostCallRecorder host;
  ASSERT_EQ(engine->StartSearch(&host), 0);
  ASSERT_TRUE(SearchBegun());
  ASSERT_TRUE(component->Finder(0).WaitForConnections(1));
  // Posted without waiting, so that the engine is likely to be destroyed with events still on
  // their way. How many reach the host varies, so only the count after the engine's end is
  // compared.
  for (int i = 0; i < 50; ++i) component->Finder(0).PostDeviceAppeared(L"uuid:x");
  engine.reset();
  const size_t callsAtStop = host.CallCount();
  EXPECT_EQ(component->Finder(0).CallCount(Op::kEndSearch), 1);
  EXPECT_EQ(component->Finder(0).ConnectionCount(), 0u);
  EXPECT_TRUE(component->Finder(0).WaitForEvents());
  EXPECT_EQ(host.CallCount(), callsAtStop) << "no callback after the engine's end";
}

TEST_F(DeviceSearcherImplTest, DestroyingAnEngineThatNeverStartedCreatesNothing) {
  // The destructor calls StopSearch, which must cope with an engine that has no thread or event.
  engine.reset();
  EXPECT_EQ(component->CreationAttempts(), 0);
}

}  // namespace
