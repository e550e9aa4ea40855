/*
 * Runs connection checks against a stored device row and compares three traces: the statements
 * sent, the row left behind and the calls the host received. The fixture plants one row under
 * server_id 5 and scripts what a finder answers at that row's URL. A check reads the row, loads
 * the device from the URL, and stores either fresh capabilities or a failure code. Result 0 goes
 * with a stored outcome and a host call, 1 with neither. Since server_id is fixed, loops must
 * delete the old row before storing the next.
 */
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/tracking/HandlerTest.h"
#include "tracking/ConnectionCheck.h"

namespace {

using Texts = std::vector<std::wstring>;

// Serves both as the stored description_uri and as the key of the scripted fetch. The two must
// agree, or the finder has no answer for the URL the check reads from the row.
const wchar_t Url[] = L"http://192.0.2.1:8200/uuid:s1.xml";

class ConnectionCheckTest : public HandlerTest {
 protected:
  // The component is created after the base fixture is up and dropped before it goes down, so its
  // lifetime lies inside that of the base.
  void SetUp() override {
    HandlerTest::SetUp();
    component_.reset(new FakeComponent());
  }
  void TearDown() override {
    component_.reset();
    HandlerTest::TearDown();
  }

  // A recorded device (server_id 5) with a capability row of its own, waiting for a
  // check after a failed collection.
  void StoreDevice(const std::string& uuid, const std::string& status = "1",
                   const std::string& collectionStatus = "3",
                   const std::string& connectionStatus = "5") {
    // The status arguments are spliced in unquoted, so "NULL" becomes an SQL NULL rather than a
    // text. The dates lie far in the past, which makes a restamped last_update or a cleared
    // next_check_time easy to tell from an untouched one.
    database_.Exec(
        "INSERT INTO server_tbl (server_id, uuid, description_uri, root_uuid, status, "
        "connection_status, collection_status, next_check_time, enable_collection, "
        "last_update) VALUES (5, " +
        SqlText(uuid) + ", " + SqlText(Utf8(Url)) + ", " + SqlText(uuid) + ", " + status + ", " +
        connectionStatus + ", " + collectionStatus +
        ", '2000-01-02 00:00:00', 1, '2000-01-01 00:00:00');"
        "INSERT INTO server_capability_tbl VALUES (5, 0, 0, 'old-entry', '2000-01-01 00:00:00');");
  }

  // The finder of the first check answers `device` at the stored URL.
  void Answer(const ComPtr<FakeDevice>& device) {
    // Finders are numbered in order of creation. This helper suits a test's first check; later
    // checks on the same component need the next index.
    component_->Finder(0).ScriptFetch(Url, device.Get());
  }

  TestDatabase::Cell Cell(const std::string& column) const {
    return database_.Value("SELECT " + column + " FROM server_tbl WHERE server_id = 5");
  }

  std::unique_ptr<FakeComponent> component_;
};

TEST_F(ConnectionCheckTest, AnsweringDeviceGetsItsCapabilitiesReplacedAndStatusZero) {
  StoreDevice("uuid:s1");
  Answer(FakeDevice::MediaServer(L"uuid:s1"));

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 0);

  // The SELECT stands outside the transaction, because its URL is needed to load the device before
  // there is anything to write. In the UPDATE, SQLite evaluates the CASE on the row's old values:
  // connection_status still reads 5 there although the same statement sets it to 0, so the
  // condition holds and next_check_time becomes NULL.
  EXPECT_EQ(Statements(),
            (Texts{
                L"SELECT server_id, description_uri, status FROM server_tbl WHERE uuid = 'uuid:s1'",
                L"BEGIN IMMEDIATE",
                L"DELETE FROM server_capability_tbl WHERE server_id = '5'",
                L"INSERT INTO server_capability_tbl ( \"capability_order\", \"direction\", "
                L"\"protocolInfo\", \"server_id\", last_update ) VALUES ( '0', '1', "
                L"'http-get:*:audio/mpeg:*', '5', datetime('now', 'localtime') )",
                L"UPDATE server_tbl SET connection_status = 0, next_check_time = CASE WHEN "
                L"collection_status IN (3 ) AND connection_status != 0 THEN NULL ELSE "
                L"next_check_time END WHERE server_id = '5'",
                L"COMMIT",
            }));
  EXPECT_EQ(Cell("connection_status"), "0");
  // A successful check leaves last_update of the server row alone; the failure path is the one
  // that stamps it.
  EXPECT_EQ(Cell("last_update"), "2000-01-01 00:00:00");
  EXPECT_EQ(Cell("status"), "1");
  EXPECT_EQ(CapabilityRows(database_, "uuid:s1"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
  EXPECT_EQ(host_.Calls(), Texts{L"checked uuid:s1"});
}

TEST_F(ConnectionCheckTest, SuccessClearsNextCheckTimeOnlyAfterAFailureAwaitingCheck) {
  struct Case {
    const char* collectionStatus;
    const char* connectionStatus;
    bool cleared;
  };
  // Both conditions must hold for clearing. With 3 and 5 they do; with 3 and 0 there was no
  // failure; with 1 the collection was not waiting. NULL IN (3) yields NULL, which CASE treats as
  // not true, so the ELSE branch keeps the time.
  const Case cases[] = {
      {"3", "5", true},
      {"3", "0", false},
      {"1", "5", false},
      {"NULL", "5", false},
  };
  // Every check creates its own finder, so case n must script finder n, counting from 0.
  size_t check = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("collection_status ") + c.collectionStatus + ", connection_status " +
                 c.connectionStatus);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    StoreDevice("uuid:s1", "1", c.collectionStatus, c.connectionStatus);
    component_->Finder(check++).ScriptFetch(Url, FakeDevice::MediaServer(L"uuid:s1").Get());

    EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 0);

    EXPECT_EQ(Cell("connection_status"), "0");
    if (c.cleared) {
      EXPECT_EQ(Cell("next_check_time"), std::nullopt);
    } else {
      EXPECT_EQ(Cell("next_check_time"), "2000-01-02 00:00:00");
    }
  }
}

TEST_F(ConnectionCheckTest, FailedCollectionStoresTheCodeAndStampsTheRowKeepingCapabilities) {
  StoreDevice("uuid:s1");
  // This device carries no services, so the collection fails with code 92. The check still returns
  // 0, because a failure code is an outcome that gets stored and reported.
  Answer(FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1", L"uuid:s1"));
  std::string before = DatabaseNow(database_);

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 0);

  Texts statements = Statements();
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[1],
            L"UPDATE server_tbl SET \"connection_status\" = '92', last_update = "
            L"datetime('now', 'localtime') WHERE \"server_id\" = '5'");
  EXPECT_EQ(Cell("connection_status"), "92");
  // Compared as text, which works because year-first timestamps sort in time order. Equality is
  // allowed since the stamp counts whole seconds, and a NULL becomes an empty text that sorts
  // before any date and fails the test.
  EXPECT_GE(Cell("last_update").value_or(""), before);
  EXPECT_EQ(Cell("next_check_time"), "2000-01-02 00:00:00");
  EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), std::vector<std::string>{"0|0|old-entry"});
  EXPECT_EQ(host_.Calls(), Texts{L"checked uuid:s1"});
}

// No outcome: nothing is written and the host hears nothing.
TEST_F(ConnectionCheckTest, DeviceNotStoredOrNotPresentIsNotChecked) {
  struct Case {
    const char* name;
    const char* status;  // nullptr: no row
  };
  const Case cases[] = {{"not stored", nullptr}, {"absent", "0"}, {"expired", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl");
    if (c.status != nullptr) StoreDevice("uuid:s1", c.status);
    // The device would answer if asked, so the refusal can come only from the row: missing, or
    // with a status other than 1.
    Answer(FakeDevice::MediaServer(L"uuid:s1"));
    recorder_.Clear();

    EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 1);

    EXPECT_EQ(Statements(), Texts{L"SELECT server_id, description_uri, status FROM server_tbl "
                                  L"WHERE uuid = 'uuid:s1'"});
    EXPECT_EQ(component_->CreationAttempts(), 0);
  }
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(ConnectionCheckTest, DeviceThatCannotBeLoadedIsNotChecked) {
  struct Case {
    const char* name;
    void (*script)(FakeComponent&);
  };
  const Case cases[] = {
      {"finder not created", [](FakeComponent& c) { c.FailCreation(E_OUTOFMEMORY); }},
      {"device not answering", [](FakeComponent&) {}},
      {"no device yielded",
       [](FakeComponent& c) { c.Finder(0).ReturnNull(FakeFinder::Op::kFetchDevice); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new component per case restarts the finder numbering at 0 and drops a scripted creation
    // failure, which would otherwise carry over.
    component_.reset(new FakeComponent());
    c.script(*component_);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    StoreDevice("uuid:s1");
    recorder_.Clear();

    EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 1);

    EXPECT_EQ(Statements().size(), 1u);
    EXPECT_EQ(Cell("connection_status"), "5");
    // Where creation itself failed there is no finder whose release could be checked.
    if (component_->FindersCreated() > 0) {
      EXPECT_TRUE(component_->Finder(0).Released());
    }
  }
  EXPECT_TRUE(host_.Calls().empty());
}

// StopSearch while the device was being loaded or asked: the check ends without an
// outcome rather than writing what came too late.
TEST_F(ConnectionCheckTest, StopDuringTheCheckWritesNothing) {
  StoreDevice("uuid:s1");
  Answer(FakeDevice::MediaServer(L"uuid:s1"));
  // Manual-reset and signalled from the start, so it stays set however often the check tests it.
  // The SELECT still runs; the stop is noticed before the first write.
  engine_->stopEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 1);

  CloseHandle(engine_->stopEvent);
  engine_->stopEvent = nullptr;
  EXPECT_EQ(Statements(), Texts{L"SELECT server_id, description_uri, status FROM server_tbl "
                                L"WHERE uuid = 'uuid:s1'"});
  EXPECT_EQ(host_.Calls(), Texts());
}

TEST_F(ConnectionCheckTest, HostUdnIsHandedBackUnchangedAndDoubledOnlyInTheQuery) {
  StoreDevice("uuid:o'neil");
  Answer(FakeDevice::MediaServer(L"uuid:o'neil"));

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:o'neil"), 0);

  ASSERT_FALSE(Statements().empty());
  EXPECT_EQ(Statements().front(),
            L"SELECT server_id, description_uri, status FROM server_tbl WHERE uuid = "
            L"'uuid:o''neil'");
  EXPECT_EQ(host_.Calls(), Texts{L"checked uuid:o'neil"});
}

// The check loads the device through a finder of its own, which gets the identity
// headers and no other configuration, and is released when the check ends; the
// search's finder is not used.
TEST_F(ConnectionCheckTest, CheckUsesAFinderOfItsOwnWithTheIdentityHeaders) {
  StoreDevice("uuid:s1");
  Answer(FakeDevice::MediaServer(L"uuid:s1"));

  EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 0);

  ASSERT_EQ(component_->FindersCreated(), 1u);
  FakeFinder& own = component_->Finder(0);
  // Both header sets are fetched before the device, so the headers can be in place when the
  // request goes out.
  EXPECT_EQ(own.Log(), (Texts{L"GetHeaderSetB", L"GetHeaderSetA",
                              std::wstring(L"FetchDevice(") + Url + L")"}));
  for (FakeHeaderSet* set : {&own.HeaderSetA(), &own.HeaderSetB()}) {
    EXPECT_TRUE(set->Header(L"X-AV-Client-Info").has_value());
    EXPECT_TRUE(set->Header(L"X-AV-Physical-Unit-Info").has_value());
  }
  EXPECT_TRUE(own.Released());
  EXPECT_TRUE(finder_->Log().empty());
}

// The host reads the outcome from the database, so it hears of an outcome only once
// it is stored; what was stored before stays whole.
TEST_F(ConnectionCheckTest, AnOutcomeThatCannotBeStoredIsNotReported) {
  struct Case {
    const char* name;
    ComPtr<FakeDevice> device;
    const wchar_t* lastStatement;
  };
  // The two outcomes are stored differently, so they meet the lock at different statements:
  // capabilities need a transaction and stop at BEGIN, while the failure code is a single UPDATE
  // without one.
  const Case cases[] = {
      {"collected", FakeDevice::MediaServer(L"uuid:s1"), L"BEGIN IMMEDIATE"},
      {"not collected", FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1", L"uuid:s1"),
       L"UPDATE server_tbl SET \"connection_status\" = '92', last_update = "
       L"datetime('now', 'localtime') WHERE \"server_id\" = '5'"},
  };
  size_t check = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl;");
    StoreDevice("uuid:s1");
    component_->Finder(check++).ScriptFetch(Url, c.device.Get());
    recorder_.Clear();
    // Taken only after the row is stored, since the setup writes too. An immediate lock keeps out
    // writers but lets the check's SELECT read; the refused write then reports 5, SQLite's busy
    // code.
    DatabaseLock lock(database_.Path(), DatabaseLock::kImmediate);

    EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 1);

    lock.Release();
    ASSERT_FALSE(recorder_.Records().empty());
    EXPECT_EQ(recorder_.Records().back().text, c.lastStatement);
    EXPECT_EQ(recorder_.Records().back().result, 5);
    EXPECT_EQ(Cell("connection_status"), "5");
    EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), std::vector<std::string>{"0|0|old-entry"});
  }
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
