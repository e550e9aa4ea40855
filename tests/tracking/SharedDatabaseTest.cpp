// The handlers on a database that another writer uses at the same time: a second
// connection of this process, or another process, takes a lock or writes at the
// exact moment between two statements of the handler (through a StatementTrigger),
// so every case is deterministic. Each case runs with both kinds of writer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/peers/SecondWriter.h"
#include "tests/support/recorders/StatementTrigger.h"
#include "tests/tracking/HandlerTest.h"

namespace {

using Texts = std::vector<std::wstring>;
using Rows = std::vector<std::string>;
using std::chrono::milliseconds;

const milliseconds kPatience(30000);
const wchar_t Url[] = L"http://192.0.2.1:8200/uuid:s1.xml";

// Three Source entries, so that a store can be interrupted halfway.
const wchar_t ThreeEntries[] = L"http-get:*:audio/a:*,http-get:*:audio/b:*,http-get:*:audio/c:*";
const Rows ThreeRows = {"1|0|http-get:*:audio/a:*", "1|1|http-get:*:audio/b:*",
                        "1|2|http-get:*:audio/c:*"};
const Rows PeerRows = {"1|0|peer-0", "1|1|peer-1", "1|2|peer-2"};

class SharedDatabaseTest : public HandlerTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    if (const char* why = SecondWriterUnavailable(GetParam())) GTEST_SKIP() << why;
    writer_ = MakeSecondWriter(GetParam(), database_.Path());
    component_.reset(new FakeComponent());
    // Enough tries for any lock of these tests, a millisecond apart.
    engine_->dbRetryCount = 100000;
    engine_->dbRetryInterval = 1;
  }
  void TearDown() override {
    writer_.reset();
    component_.reset();
    HandlerTest::TearDown();
  }

  static ComPtr<FakeDevice> Server(const wchar_t* udn) {
    ComPtr<FakeDevice> device =
        FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1", udn);
    device->SetFlagA(VARIANT_TRUE);
    device->AddService(FakeService::ConnectionManager(ThreeEntries, L""));
    return device;
  }

  // A present root device recorded as server 7, with one capability row.
  void StoreServer(const std::string& uuid) {
    database_.Exec(
        "INSERT INTO server_tbl (server_id, uuid, description_uri, root_uuid, status, "
        "enable_collection, connection_status, last_update) VALUES (7, " +
        SqlText(uuid) + ", " + SqlText(Utf8(Url)) + ", " + SqlText(uuid) +
        ", 1, 0, 5, '2000-01-01 00:00:00');"
        "INSERT INTO server_capability_tbl VALUES (7, 0, 0, 'old-entry', '2000-01-01 00:00:00');");
  }

  void Arrive(const ComPtr<FakeDevice>& device) {
    finder_->AddDevice(device);
    engine_->HandleDeviceArrival(device->Udn()->c_str());
  }

  std::unique_ptr<SecondWriter> writer_;
  std::unique_ptr<FakeComponent> component_;
};

// A query that meets another connection's lock is tried again, as a change is: the
// lock is taken right before the query and released once the query has met it.
TEST_P(SharedDatabaseTest, AQueryThatMeetsALockWaitsItOut) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const wchar_t* lockAfter;  // the statement after which the lock is taken; null: at once
    std::function<void()> handle;
    Texts calls;
    Rows capabilities;  // of uuid:s1
  };
  const Case cases[] = {
      {"departure",
       [this] { StoreServer("uuid:s1"); },
       nullptr,
       [this] { engine_->HandleDeviceDeparture(L"uuid:s1"); },
       {L"removed uuid:s1"},
       {"0|0|old-entry"}},
      // An arrival's queries (the server id of a new row, the row of a stored uuid)
      // run inside the device's own write transaction, which no other writer can
      // lock out once begun: its BEGIN IMMEDIATE meets the lock and waits it out.
      {"arrival of a new row",
       nullptr,
       nullptr,
       [this] { Arrive(Server(L"uuid:s1")); },
       {L"added uuid:s1"},
       ThreeRows},
      {"arrival of a stored uuid",
       [this] { StoreServer("uuid:s1"); },
       nullptr,
       [this] { Arrive(Server(L"uuid:s1")); },
       {L"updated uuid:s1"},
       ThreeRows},
      {"connection check",
       [this] {
         StoreServer("uuid:s1");
         component_->Finder(0).ScriptFetch(Url, Server(L"uuid:s1").Get());
       },
       nullptr,
       [this] { engine_->HandleConnectionCheck(L"uuid:s1"); },
       {L"checked uuid:s1"},
       ThreeRows},
      {"maintenance cutoff",
       [this] {
         StoreServer("uuid:s1");
         database_.Exec("UPDATE server_tbl SET status = 0");
       },
       nullptr,
       [this] { engine_->HandleMaintenance(); },
       {L"expired uuid:s1"},
       {"0|0|old-entry"}},
      {"maintenance candidates",
       [this] {
         StoreServer("uuid:s1");
         database_.Exec("UPDATE server_tbl SET status = 0");
       },
       L"SELECT datetime(",
       [this] { engine_->HandleMaintenance(); },
       {L"expired uuid:s1"},
       {"0|0|old-entry"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    host_.Clear();
    if (c.setUp) c.setUp();
    StatementTrigger trigger;
    bool locked = false;
    auto lock = [this, &locked] { locked = writer_->Lock(DatabaseLock::kExclusive); };
    if (c.lockAfter != nullptr) {
      trigger.AfterStatement(c.lockAfter, lock);
    } else {
      lock();
    }
    trigger.AtBusyTry([this] { writer_->Release(); });

    c.handle();

    writer_->Release();
    EXPECT_TRUE(locked);
    EXPECT_GE(trigger.BusyTries(), 1);
    EXPECT_EQ(host_.Calls(), c.calls);
    EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), c.capabilities);
  }
}

// Another searcher records the same server while this one writes its capability
// rows: the two replacements follow one another, whole, and the rows are never
// doubled. The other writer starts right after the handler's first row; the handler's
// transaction makes it wait until the handler's rows are committed.
TEST_P(SharedDatabaseTest, AnotherWriterOfTheSameRowsNeverDoublesThem) {
  struct Case {
    const char* name;
    bool stored;
    long serverId;
    const wchar_t* call;
  };
  const Case cases[] = {{"new row", false, 1, L"added uuid:s1"},
                        {"stored row", true, 7, L"updated uuid:s1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    host_.Clear();
    if (c.stored) StoreServer("uuid:s1");
    StatementTrigger trigger;
    trigger.AfterStatement(L"INSERT INTO server_capability_tbl ",
                           [&] { writer_->BeginReplace(c.serverId, 3); });

    Arrive(Server(L"uuid:s1"));

    ASSERT_TRUE(trigger.Fired());
    EXPECT_TRUE(writer_->WaitReplaced(kPatience));
    EXPECT_EQ(host_.Calls(), Texts{c.call});
    EXPECT_EQ(database_.Value("SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'"),
              std::to_string(c.serverId));
    // The other writer's replacement came last.
    EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), PeerRows);
  }
}

// A connection check whose capability rows another connection gets in the way of
// after their DELETE: the rows and connection_status 0 are stored together, or not at
// all and then the check has no outcome; never an emptied list reported as success.
TEST_P(SharedDatabaseTest, ACheckStoresItsRowsAndStatusTogetherOrNotAtAll) {
  struct Case {
    const char* name;
    DatabaseLock::Kind lock;
    bool locked;  // whether the other connection gets its lock
    long result;
    Rows capabilities;
    const char* connectionStatus;
    Texts calls;
  };
  const Case cases[] = {
      // The check's transaction holds the write lock: no other writer gets in.
      {"writer", DatabaseLock::kImmediate, false, 0, ThreeRows, "0", {L"checked uuid:s1"}},
      // A reader does, and keeps the COMMIT from happening (no retries here).
      {"reader", DatabaseLock::kRead, true, 1, {"0|0|old-entry"}, "5", {}},
  };
  engine_->dbRetryCount = 0;
  size_t check = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    host_.Clear();
    StoreServer("uuid:s1");
    component_->Finder(check++).ScriptFetch(Url, Server(L"uuid:s1").Get());
    StatementTrigger trigger;
    bool locked = false;
    trigger.AfterStatement(L"DELETE FROM server_capability_tbl ",
                           [&] { locked = writer_->Lock(c.lock); });

    EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), c.result);

    writer_->Release();
    ASSERT_TRUE(trigger.Fired());
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), c.capabilities);
    EXPECT_EQ(database_.Value("SELECT connection_status FROM server_tbl"), c.connectionStatus);
    EXPECT_EQ(host_.Calls(), c.calls);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SharedDatabaseTest, testing::Values("local", "process"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
