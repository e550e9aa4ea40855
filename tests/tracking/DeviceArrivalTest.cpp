/*
 * Feeds scripted device trees to the arrival handler and compares the statements sent, the rows
 * stored and the calls the host received. A UDN is looked up at the finder, the device is held
 * against the acceptance rules, and its row and capabilities are written in one transaction before
 * the host hears "added" or "updated". The embedded devices then take the same path under the UDN
 * of the root. Recording tries an INSERT first and turns to an UPDATE when a constraint fails and
 * the uuid is already stored. Loops mostly give each case a UDN of its own, so that earlier rows
 * do not turn an insert into an update.
 */
#include <functional>
#include <string>
#include <vector>

#include "db/ServerTables.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/recorders/StatementTrigger.h"
#include "tests/tracking/HandlerTest.h"
#include "tracking/DeviceArrival.h"

namespace {

using Texts = std::vector<std::wstring>;
using Script = std::function<void(FakeDevice&)>;

const wchar_t ServerType[] = L"urn:schemas-upnp-org:device:MediaServer:1";
const wchar_t RendererType[] = L"urn:schemas-upnp-org:device:MediaRenderer:1";
// Neither a server nor a renderer type, so a device of this type gets no row, though the devices
// embedded in it are still walked.
const wchar_t GatewayType[] = L"urn:schemas-upnp-org:device:InternetGatewayDevice:1";

// A stored row that the device's next arrival updates: absent, old, with a MAC
// address and capability rows of its own, and waiting for a check after a failed
// collection.
void StoreOldRow(const TestDatabase& database, const std::string& uuid, int serverId,
                 const std::string& collectionStatus = "3",
                 const std::string& connectionStatus = "5") {
  // The values differ from what a fake server's arrival writes, so an assertion can tell a kept
  // column from an updated one. Both status arguments are spliced in unquoted, which lets a caller
  // pass "NULL". The capability row shares serverId, so replaced and kept capabilities can be told
  // apart as well.
  database.Exec(
      "INSERT INTO server_tbl (server_id, uuid, friendly_name, description_uri, device_type, "
      "ip_address, mac_address, root_uuid, enable_collection, connection_status, "
      "next_check_time, collection_status, status, last_update) VALUES (" +
      std::to_string(serverId) + ", " + SqlText(uuid) +
      ", 'Old', 'http://old/', 1, '198.51.100.1', 'old-mac', 'uuid:old-root', 0, " +
      connectionStatus + ", '2000-01-02 00:00:00', " + collectionStatus +
      ", 0, '2000-01-01 00:00:00');"
      "INSERT INTO server_capability_tbl VALUES (" +
      std::to_string(serverId) + ", 0, 0, 'old-entry', '2000-01-01 00:00:00');");
}

class DeviceArrivalTest : public HandlerTest {
 protected:
  // Scripts `root` for the finder under its UDN and hands that UDN to the handler.
  void Arrive(const ComPtr<FakeDevice>& root) {
    // The UDN is dereferenced, so the device must have one. Cases that spoil the UDN script the
    // lookup themselves. Calling this twice with the same root makes the second arrival an update.
    finder_->AddDevice(root);
    engine_->HandleDeviceArrival(root->Udn()->c_str());
  }

  bool Recorded(const std::string& uuid) const { return HasServerRow(database_, uuid); }
  TestDatabase::Cell Cell(const std::string& uuid, const std::string& column) const {
    return ServerCell(database_, uuid, column);
  }
};

TEST_F(DeviceArrivalTest, NewServerIsInsertedWithItsCapabilitiesThenAnnounced) {
  ComPtr<FakeDevice> server = FakeDevice::MediaServer(L"uuid:s1");
  // Without flag A or a media sharing product name, enable_collection would be '2' instead of the
  // '1' expected in the INSERT.
  server->SetFlagA(VARIANT_TRUE);

  Arrive(server);

  // The columns come in alphabetical order with last_update at the end. The INSERT already carries
  // connection_status '0', so the result of the collection is known before the row is written. The
  // SELECT then fetches the server_id that the database assigned, which the capability rows need
  // as their key.
  EXPECT_EQ(
      Statements(),
      (Texts{
          L"BEGIN IMMEDIATE",
          L"INSERT INTO server_tbl ( \"connection_status\", \"description_uri\", "
          L"\"device_type\", \"enable_collection\", \"friendly_name\", \"ip_address\", "
          L"\"mac_address\", \"root_uuid\", \"status\", \"uuid\", last_update ) VALUES ( '0', "
          L"'http://192.0.2.1:8200/uuid:s1.xml', '0', '1', 'Fake Media Server', '192.0.2.1', "
          L"'02:00:00:00:00:01', 'uuid:s1', '1', 'uuid:s1', datetime('now', 'localtime') )",
          L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'",
          L"DELETE FROM server_capability_tbl WHERE server_id = '1'",
          L"INSERT INTO server_capability_tbl ( \"capability_order\", \"direction\", "
          L"\"protocolInfo\", \"server_id\", last_update ) VALUES ( '0', '1', "
          L"'http-get:*:audio/mpeg:*', '1', datetime('now', 'localtime') )",
          L"COMMIT",
      }));
  EXPECT_EQ(Cell("uuid:s1", "status"), "1");
  EXPECT_EQ(Cell("uuid:s1", "connection_status"), "0");
  // The helper prints direction before capability_order: direction 1 and order 0 give "1|0|",
  // followed by the protocol text.
  EXPECT_EQ(CapabilityRows(database_, "uuid:s1"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
  EXPECT_EQ(host_.Calls(), Texts{L"added uuid:s1"});
  EXPECT_EQ(finder_->Log(), Texts{L"LookupDevice(uuid:s1)"});
}

TEST_F(DeviceArrivalTest, DeviceTypeAndProductNameDecideWhetherADeviceIsRecorded) {
  struct Case {
    const char* name;
    const wchar_t* type;
    Script script;
    const char* deviceType;  // nullptr: not recorded
  };
  // The type must begin with the full server or renderer prefix, including the colon before the
  // version, in exact case; the version itself does not matter. The product name counts only
  // against renderers: one that starts with the product line's name and a following space is left
  // out, while a server with such a name is recorded.
  const Case cases[] = {
      {"server", ServerType, nullptr, "0"},
      {"server of another version", L"urn:schemas-upnp-org:device:MediaServer:4", nullptr, "0"},
      {"renderer", L"urn:schemas-upnp-org:device:MediaRenderer:2", nullptr, "1"},
      {"server of our product line", ServerType,
       [](FakeDevice& d) { d.SetProductName(L"ZEMRA Media Server"); }, "0"},
      {"renderer of our product line", RendererType,
       [](FakeDevice& d) { d.SetProductName(L"ZEMRA Media Player"); }, nullptr},
      {"renderer named without the space", RendererType,
       [](FakeDevice& d) { d.SetProductName(L"ZEMRA Media"); }, "1"},
      {"renderer named in lower case", RendererType,
       [](FakeDevice& d) { d.SetProductName(L"zemra media player"); }, "1"},
      {"renderer whose product name cannot be read", RendererType,
       [](FakeDevice& d) {
         // The name that would exclude the renderer is set, then made unreadable. A failed read
         // counts as no match, so the device is recorded.
         d.SetProductName(L"ZEMRA Media Player").Fail(FakeDevice::Op::kGetProductName, E_FAIL);
       },
       "1"},
      {"gateway", GatewayType, nullptr, nullptr},
      {"type without the version separator", L"urn:schemas-upnp-org:device:MediaServer", nullptr,
       nullptr},
      {"type in lower case", L"urn:schemas-upnp-org:device:mediaserver:1", nullptr, nullptr},
      {"type behind another prefix", L"x-urn:schemas-upnp-org:device:MediaServer:1", nullptr,
       nullptr},
      {"null type", nullptr, nullptr, nullptr},
      {"type that cannot be read", ServerType,
       [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetDeviceType, E_FAIL); }, nullptr},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring udn = L"uuid:class-" + std::to_wstring(++index);
    ComPtr<FakeDevice> device = FakeDevice::MediaServer(udn.c_str());
    device->SetDeviceType(c.type);
    // A case without a script holds an empty std::function, and calling that would throw.
    if (c.script) c.script(*device.Get());
    host_.Clear();

    Arrive(device);

    if (c.deviceType == nullptr) {
      EXPECT_FALSE(Recorded(Utf8(udn)));
      EXPECT_TRUE(host_.Calls().empty());
    } else {
      EXPECT_EQ(Cell(Utf8(udn), "device_type"), c.deviceType);
      EXPECT_EQ(host_.Calls(), Texts{L"added " + udn});
    }
  }
}

// A device that fails an acceptance rule is neither written nor announced, but the
// devices embedded in it are recorded all the same, under its UDN.
TEST_F(DeviceArrivalTest, SkippedDeviceIsNotRecordedButItsEmbeddedDevicesAre) {
  struct Case {
    const char* name;
    Script script;
  };
  // A device needs a readable flag B that is not set, an IP address, and a non-empty UDN, friendly
  // name and description URL. Failing to read flag B counts against the device, whereas an
  // unreadable flag A merely counts as zero. Only the root is altered, so the child stays
  // acceptable.
  const Case cases[] = {
      {"flag B set", [](FakeDevice& d) { d.SetFlagB(VARIANT_TRUE); }},
      {"flag B unreadable", [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetFlagB, E_FAIL); }},
      {"no network info", [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetNetworkInfo, E_FAIL); }},
      {"no network info object",
       [](FakeDevice& d) { d.SetNetworkInfo(ComPtr<FakeNetworkInfo>()); }},
      {"IP address unreadable",
       [](FakeDevice& d) { d.NetworkInfo()->Fail(FakeNetworkInfo::Op::kGetIpAddress, E_FAIL); }},
      {"null IP address", [](FakeDevice& d) { d.SetNetworkInfo(nullptr, L"02:00:00:00:00:01"); }},
      {"UDN unreadable", [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetUdn, E_FAIL); }},
      {"empty UDN", [](FakeDevice& d) { d.SetUdn(L""); }},
      {"friendly name unreadable",
       [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetFriendlyName, E_FAIL); }},
      {"null friendly name", [](FakeDevice& d) { d.SetFriendlyName(nullptr); }},
      {"description URL unreadable",
       [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetDescriptionUrl, E_FAIL); }},
      {"empty description URL", [](FakeDevice& d) { d.SetDescriptionUrl(L""); }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring rootUdn = L"uuid:skip-" + std::to_wstring(++index);
    std::wstring childUdn = rootUdn + L"-child";
    ComPtr<FakeDevice> root = FakeDevice::MediaServer(rootUdn.c_str());
    root->AddEmbeddedDevice(FakeDevice::MediaServer(childUdn.c_str()));
    c.script(*root.Get());
    // Scripted under the intended UDN rather than the device's own, because some cases make that
    // one empty or unreadable.
    finder_->ScriptLookup(rootUdn, root.Get());
    host_.Clear();

    engine_->HandleDeviceArrival(rootUdn.c_str());

    EXPECT_FALSE(Recorded(Utf8(rootUdn)));
    // This holds even where the root's own UDN cannot be read, so root_uuid must come from the UDN
    // given to the handler and not from the device.
    EXPECT_EQ(Cell(Utf8(childUdn), "root_uuid"), Utf8(rootUdn));
    EXPECT_EQ(host_.Calls(), Texts{L"added " + childUdn});
  }
}

// The three texts are read in order, each only after the one before; until all three
// are there, neither the row nor the UDN is touched.
TEST_F(DeviceArrivalTest, IdentityThatCannotBeReadLeavesRowAndUdnAsTheyWere) {
  struct Case {
    const char* name;
    Script script;
    int descriptionUrlCalls;
  };
  // The call counts show the reading order: a bad UDN or friendly name stops before the
  // description URL is asked for, giving 0, while a bad URL is itself read once.
  const Case cases[] = {
      {"UDN unreadable", [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetUdn, E_FAIL); }, 0},
      {"null friendly name", [](FakeDevice& d) { d.SetFriendlyName(nullptr); }, 0},
      {"empty description URL", [](FakeDevice& d) { d.SetDescriptionUrl(L""); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeDevice> device = FakeDevice::MediaServer(L"uuid:s1");
    c.script(*device.Get());
    // One value is put in beforehand, so a size of 1 afterwards proves that no partly read
    // identity was added.
    _DB_ROW_WITH_LASTUPDATE row;
    row.values[L"device_type"] = L"0";
    std::wstring udn = L"untouched";

    EXPECT_FALSE(ReadDeviceIdentity(device.Get(), row, udn));

    EXPECT_EQ(row.values.size(), 1u);
    EXPECT_TRUE(row.keys.empty());
    EXPECT_EQ(udn, L"untouched");
    EXPECT_EQ(device->CallCount(FakeDevice::Op::kGetDescriptionUrl), c.descriptionUrlCalls);
  }
}

TEST_F(DeviceArrivalTest, GatewayIsNotRecordedWhileItsEmbeddedServerIs) {
  ComPtr<FakeDevice> gateway = FakeDevice::Typed(GatewayType, L"uuid:gateway");
  gateway->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:gateway-server"));

  Arrive(gateway);

  EXPECT_FALSE(Recorded("uuid:gateway"));
  EXPECT_EQ(Cell("uuid:gateway-server", "root_uuid"), "uuid:gateway");
  EXPECT_EQ(Cell("uuid:gateway-server", "device_type"), "0");
  EXPECT_EQ(host_.Calls(), Texts{L"added uuid:gateway-server"});
}

// enable_collection of a new server: the aec setting ("0" when it is 0, else "1"),
// unless a rule excludes the server ("2"), whatever aec says.
TEST_F(DeviceArrivalTest, EnableCollectionFollowsTheSettingUnlessARuleExcludesTheServer) {
  struct Case {
    const char* name;
    Script script;
    const char* aecAbsent;
    const char* aecZero;
    const char* aecTwo;
  };
  const auto flagA = [](FakeDevice& d) { d.SetFlagA(VARIANT_TRUE); };
  // A server follows the setting when flag A is non-zero or the product name marks media sharing,
  // in exact case. Detail code "10" or a tuner name excludes it even with flag A set; "100" does
  // not, so the code is compared as a whole. An unreadable product name follows the setting
  // although flag A is not set here, while a readable name without the mark gives "2".
  const Case cases[] = {
      {"flag A set", flagA, "1", "0", "1"},
      {"flag A of another non-zero value", [](FakeDevice& d) { d.SetFlagA(1); }, "1", "0", "1"},
      {"media sharing", [](FakeDevice& d) { d.SetProductName(L"Windows Media Media Sharing 12"); },
       "1", "0", "1"},
      {"neither flag A nor media sharing", nullptr, "2", "2", "2"},
      {"flag A unreadable counts as zero",
       [](FakeDevice& d) { d.SetFlagA(VARIANT_TRUE).Fail(FakeDevice::Op::kGetFlagA, E_FAIL); }, "2",
       "2", "2"},
      {"media sharing in another case",
       [](FakeDevice& d) { d.SetProductName(L"windows media media sharing"); }, "2", "2", "2"},
      {"detail code 10", [](FakeDevice& d) { d.SetFlagA(VARIANT_TRUE).SetDetailCode(L"10"); }, "2",
       "2", "2"},
      {"detail code 100", [](FakeDevice& d) { d.SetFlagA(VARIANT_TRUE).SetDetailCode(L"100"); },
       "1", "0", "1"},
      {"detail code 10 unreadable",
       [](FakeDevice& d) {
         // Code 10 would exclude the server if it could be read. The failing read lifts the
         // exclusion, and flag A then lets the setting decide.
         d.SetFlagA(VARIANT_TRUE).SetDetailCode(L"10");
         d.DeviceDetail()->Fail(E_FAIL);
       },
       "1", "0", "1"},
      {"device detail unreadable",
       [](FakeDevice& d) {
         // The same result one level up: when the detail object itself cannot be had, its code 10
         // has no effect.
         d.SetFlagA(VARIANT_TRUE)
             .SetDetailCode(L"10")
             .Fail(FakeDevice::Op::kGetDeviceDetail, E_FAIL);
       },
       "1", "0", "1"},
      {"tuner",
       [](FakeDevice& d) { d.SetFlagA(VARIANT_TRUE).SetProductName(L"ZEMRA DTV Tuner 2"); }, "2",
       "2", "2"},
      {"product name unreadable",
       [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetProductName, E_FAIL); }, "1", "0", "1"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // -1 means that the registry value is missing, which works like a non-zero setting. The 2
    // shows that the setting is not copied: any included server gets "1" for it.
    for (int aec : {-1, 0, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", aec " + std::to_string(aec));
      if (aec < 0) {
        // The previous case ended with aec at 2, so the value has to be removed to test its
        // absence.
        registry_.Remove(L"aec");
      } else {
        registry_.SetDword(L"aec", static_cast<DWORD>(aec));
      }
      // An update keeps enable_collection, so a reused UDN would go on showing the value of its
      // first arrival. Twelve cases with three settings use uuid:aec-1 to uuid:aec-36.
      std::wstring udn = L"uuid:aec-" + std::to_wstring(++index);
      ComPtr<FakeDevice> server = FakeDevice::MediaServer(udn.c_str());
      if (c.script) c.script(*server.Get());

      Arrive(server);

      const char* expected = aec < 0 ? c.aecAbsent : aec == 0 ? c.aecZero : c.aecTwo;
      EXPECT_EQ(Cell(Utf8(udn), "enable_collection"), expected);
    }
  }
}

TEST_F(DeviceArrivalTest, RendererGetsNoEnableCollection) {
  // For a server, this setting together with flag A would give "0". The NULL expected for the
  // renderer therefore cannot come from the rules, and the call counts below show that they were
  // not even consulted.
  registry_.SetDword(L"aec", 0);
  ComPtr<FakeDevice> renderer = FakeDevice::MediaRenderer(L"uuid:r1");
  renderer->SetFlagA(VARIANT_TRUE);

  Arrive(renderer);

  EXPECT_EQ(Cell("uuid:r1", "device_type"), "1");
  EXPECT_EQ(Cell("uuid:r1", "enable_collection"), std::nullopt);
  EXPECT_EQ(renderer->CallCount(FakeDevice::Op::kGetDeviceDetail), 0);
  EXPECT_EQ(renderer->CallCount(FakeDevice::Op::kGetFlagA), 0);
}

// A UDN already stored: the INSERT fails with a constraint violation and the row is
// updated instead, keeping server_id and enable_collection.
TEST_F(DeviceArrivalTest, StoredDeviceIsUpdatedAndAnnouncedAsUpdated) {
  StoreOldRow(database_, "uuid:s1", 7);
  ComPtr<FakeDevice> server = FakeDevice::MediaServer(L"uuid:s1");
  // The missing MAC address keeps that column out of the UPDATE, so 'old-mac' survives. Flag A
  // would give a new server enable_collection "1"; the stored "0" staying in place shows that the
  // update does not touch it.
  server->SetFlagA(VARIANT_TRUE).SetNetworkInfo(L"192.0.2.9", nullptr);
  std::string before = DatabaseNow(database_);

  Arrive(server);

  std::vector<StatementRecorder::Record> records = recorder_.Records();
  // BEGIN, the refused INSERT, a SELECT that confirms the uuid is stored, the UPDATE, a SELECT for
  // the id, then DELETE and INSERT of the capabilities, and COMMIT. SQLite undoes just the refused
  // INSERT and leaves the transaction open, so the rest can continue inside it.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[0].text, L"BEGIN IMMEDIATE");
  EXPECT_FALSE(records[1].succeeded);
  EXPECT_EQ(records[1].result, 19);
  EXPECT_EQ(records[2].text, L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'");
  EXPECT_EQ(records[3].text,
            L"UPDATE server_tbl SET \"connection_status\" = '0', \"description_uri\" = "
            L"'http://192.0.2.1:8200/uuid:s1.xml', \"device_type\" = '0', \"friendly_name\" = "
            L"'Fake Media Server', \"ip_address\" = '192.0.2.9', \"root_uuid\" = 'uuid:s1', "
            L"\"status\" = '1', last_update = datetime('now', 'localtime'), next_check_time = "
            L"CASE WHEN collection_status == 3 AND connection_status != 0 THEN NULL ELSE "
            L"next_check_time END WHERE uuid = 'uuid:s1'");
  EXPECT_EQ(records[4].text, L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'");
  EXPECT_EQ(records[5].text, L"DELETE FROM server_capability_tbl WHERE server_id = '7'");
  EXPECT_EQ(records[7].text, L"COMMIT");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl"), "1");
  EXPECT_EQ(Cell("uuid:s1", "server_id"), "7");
  EXPECT_EQ(Cell("uuid:s1", "enable_collection"), "0");
  EXPECT_EQ(Cell("uuid:s1", "status"), "1");
  EXPECT_EQ(Cell("uuid:s1", "connection_status"), "0");
  EXPECT_EQ(Cell("uuid:s1", "ip_address"), "192.0.2.9");
  EXPECT_EQ(Cell("uuid:s1", "mac_address"), "old-mac");
  EXPECT_GE(Cell("uuid:s1", "last_update").value_or(""), before);
  // With the lower bound above, this pins the stamp to the time of the arrival. Both bounds come
  // from the database, whose clock also writes last_update.
  EXPECT_LE(Cell("uuid:s1", "last_update").value_or(""), DatabaseNow(database_));
  EXPECT_EQ(CapabilityRows(database_, "uuid:s1"),
            std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"});
  EXPECT_EQ(host_.Calls(), Texts{L"updated uuid:s1"});
}

// After a successful collection, next_check_time is cleared exactly when the stored
// row waited for a check (collection_status 3) after a failed collection.
TEST_F(DeviceArrivalTest, SuccessfulUpdateClearsNextCheckTimeOnlyAfterAFailureAwaitingCheck) {
  struct Case {
    const char* collectionStatus;
    const char* connectionStatus;
    bool cleared;
  };
  // The last two cases depend on SQL's NULL rules: NULL == 3 and NULL != 0 both yield NULL, so the
  // CASE condition is not true and the stored time is kept.
  const Case cases[] = {
      {"3", "5", true},     {"3", "0", false},    {"2", "5", false},
      {"NULL", "5", false}, {"3", "NULL", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("collection_status ") + c.collectionStatus + ", connection_status " +
                 c.connectionStatus);
    std::wstring udn = L"uuid:case-" + std::to_wstring(++index);
    // Rows from earlier cases stay in the table, so the id has to differ as well as the UDN: the
    // five cases use 11 to 15.
    StoreOldRow(database_, Utf8(udn), 10 + index, c.collectionStatus, c.connectionStatus);

    Arrive(FakeDevice::MediaServer(udn.c_str()));

    EXPECT_EQ(Cell(Utf8(udn), "connection_status"), "0");
    if (c.cleared) {
      EXPECT_EQ(Cell(Utf8(udn), "next_check_time"), std::nullopt);
    } else {
      EXPECT_EQ(Cell(Utf8(udn), "next_check_time"), "2000-01-02 00:00:00");
    }
  }
}

// A failed collection is recorded as its code; the stored capabilities and
// next_check_time stay.
TEST_F(DeviceArrivalTest, StoredDeviceWhoseCollectionFailsKeepsItsCapabilitiesAndCheckTime) {
  StoreOldRow(database_, "uuid:s1", 7);
  ComPtr<FakeDevice> server = FakeDevice::Typed(ServerType, L"uuid:s1");

  Arrive(server);

  Texts statements = Statements();
  // Two statements follow the refused INSERT before COMMIT. The second SELECT for the id is
  // missing, because a failed collection has no capabilities to store, and the UPDATE leaves out
  // next_check_time.
  ASSERT_EQ(statements.size(), 5u);
  EXPECT_EQ(statements[0], L"BEGIN IMMEDIATE");
  EXPECT_EQ(statements[2], L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'");
  EXPECT_EQ(statements[4], L"COMMIT");
  EXPECT_EQ(statements[3],
            L"UPDATE server_tbl SET \"connection_status\" = '92', \"description_uri\" = "
            L"'http://192.0.2.1:8200/uuid:s1.xml', \"device_type\" = '0', \"friendly_name\" = "
            L"'Fake Device', \"ip_address\" = '192.0.2.1', \"mac_address\" = "
            L"'02:00:00:00:00:01', \"root_uuid\" = 'uuid:s1', \"status\" = '1', last_update = "
            L"datetime('now', 'localtime') WHERE \"uuid\" = 'uuid:s1'");
  EXPECT_EQ(Cell("uuid:s1", "connection_status"), "92");
  EXPECT_EQ(Cell("uuid:s1", "next_check_time"), "2000-01-02 00:00:00");
  EXPECT_EQ(Cell("uuid:s1", "enable_collection"), "0");
  EXPECT_EQ(CapabilityRows(database_, "uuid:s1"), std::vector<std::string>{"0|0|old-entry"});
  EXPECT_EQ(host_.Calls(), Texts{L"updated uuid:s1"});
}

TEST_F(DeviceArrivalTest, NewDeviceWhoseCollectionFailsIsRecordedWithTheCodeAndNoCapabilities) {
  ComPtr<FakeDevice> renderer = FakeDevice::MediaRenderer(L"uuid:r1");
  // The first service cannot be fetched, which fails the collection as a whole and gives code 92.
  // The renderer is still recorded, since the collection is not one of the acceptance rules.
  renderer->Services().FailAt(0, E_FAIL);

  Arrive(renderer);

  Texts statements = Statements();
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0], L"BEGIN IMMEDIATE");
  // The prefix is 23 characters long including its trailing space, so an insert into
  // server_capability_tbl cannot match.
  EXPECT_EQ(statements[1].compare(0, 23, L"INSERT INTO server_tbl "), 0);
  EXPECT_EQ(statements[2], L"COMMIT");
  EXPECT_EQ(Cell("uuid:r1", "connection_status"), "92");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_capability_tbl"), "0");
  EXPECT_EQ(host_.Calls(), Texts{L"added uuid:r1"});
}

TEST_F(DeviceArrivalTest, MissingMacAddressIsLeftOutOfTheInsert) {
  struct Case {
    const char* name;
    Script script;
  };
  // The MAC address is optional: null, empty or unreadable, it stays NULL in the row. A missing IP
  // address, in contrast, keeps the whole device from being recorded.
  const Case cases[] = {
      {"null", [](FakeDevice& d) { d.SetNetworkInfo(L"192.0.2.1", nullptr); }},
      {"empty", [](FakeDevice& d) { d.SetNetworkInfo(L"192.0.2.1", L""); }},
      {"unreadable",
       [](FakeDevice& d) { d.NetworkInfo()->Fail(FakeNetworkInfo::Op::kGetMacAddress, E_FAIL); }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that statements[1] is this case's INSERT, right after its BEGIN.
    recorder_.Clear();
    std::wstring udn = L"uuid:mac-" + std::to_wstring(++index);
    ComPtr<FakeDevice> server = FakeDevice::MediaServer(udn.c_str());
    c.script(*server.Get());

    Arrive(server);

    Texts statements = Statements();
    ASSERT_GE(statements.size(), 2u);
    ASSERT_EQ(statements[1].compare(0, 23, L"INSERT INTO server_tbl "), 0);
    EXPECT_EQ(statements[1].find(L"mac_address"), std::wstring::npos);
    EXPECT_EQ(Cell(Utf8(udn), "mac_address"), std::nullopt);
    EXPECT_EQ(Cell(Utf8(udn), "ip_address"), "192.0.2.1");
  }
}

// Texts from the device are stored as they are, carried with doubled apostrophes in
// the statements, and the host hears the UDN as the device reported it.
TEST_F(DeviceArrivalTest, ApostrophesAreStoredSingleCarriedDoubledAndReportedAsGiven) {
  ComPtr<FakeDevice> root = FakeDevice::MediaServer(L"uuid:o'neil");
  root->SetFriendlyName(L"Bob's Den").SetDescriptionUrl(L"http://192.0.2.1/it's.xml");
  root->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:o'neil's-renderer"));

  // The first arrival inserts both devices and the second updates both, so the doubling is
  // exercised in both kinds of statement.
  Arrive(root);
  Arrive(root);

  Texts statements = Statements();
  ASSERT_GE(statements.size(), 3u);
  // This run of values follows the column order friendly_name, ip_address, mac_address, root_uuid,
  // status, uuid, so the doubled UDN is seen both as root and as the device's own.
  EXPECT_NE(statements[1].find(L"'Bob''s Den', '192.0.2.1', '02:00:00:00:00:01', "
                               L"'uuid:o''neil', '1', 'uuid:o''neil', datetime"),
            std::wstring::npos);
  EXPECT_NE(statements[1].find(L"'http://192.0.2.1/it''s.xml'"), std::wstring::npos);
  EXPECT_EQ(statements[2], L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:o''neil'");
  int rendererUpdates = 0;
  for (const std::wstring& statement : statements) {
    // The unquoted uuid column belongs to the UPDATE sent after a successful collection; the one
    // for a failed collection writes "uuid" in double quotes and would not be counted.
    if (statement.compare(0, 7, L"UPDATE ") == 0 &&
        statement.find(L" WHERE uuid = 'uuid:o''neil''s-renderer'") != std::wstring::npos) {
      ++rendererUpdates;
    }
  }
  EXPECT_EQ(rendererUpdates, 1);
  EXPECT_EQ(Cell("uuid:o'neil", "friendly_name"), "Bob's Den");
  EXPECT_EQ(Cell("uuid:o'neil", "description_uri"), "http://192.0.2.1/it's.xml");
  EXPECT_EQ(Cell("uuid:o'neil's-renderer", "root_uuid"), "uuid:o'neil");
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_tbl"), "2");
  EXPECT_EQ(host_.Calls(), (Texts{L"added uuid:o'neil", L"added uuid:o'neil's-renderer",
                                  L"updated uuid:o'neil", L"updated uuid:o'neil's-renderer"}));
}

// The device's transaction cannot begin on a database another writer keeps busy,
// and an INSERT failing with another code than 19 ends the device's recording: its
// transaction is rolled back, nothing is updated and the host hears nothing.
TEST_F(DeviceArrivalTest, InsertFailingForAnotherReasonIsNeitherUpdatedNorAnnounced) {
  // A stored row makes an update possible, so its absence in both halves shows that the error code
  // decides and not the lack of a row.
  StoreOldRow(database_, "uuid:s1", 7);
  {
    DatabaseLock lock(database_.Path(), DatabaseLock::kImmediate);

    Arrive(FakeDevice::MediaServer(L"uuid:s1"));

    std::vector<StatementRecorder::Record> records = recorder_.Records();
    // A failed BEGIN opens no transaction, so there is nothing to roll back and the record ends
    // there.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, L"BEGIN IMMEDIATE");
    EXPECT_EQ(records[0].result, 5);
  }
  // A trigger naming a table that is not there fails the INSERT with 1.
  database_.Exec(
      "CREATE TRIGGER broken BEFORE INSERT ON server_tbl BEGIN "
      "INSERT INTO no_such_table VALUES (1); END");
  recorder_.Clear();

  Arrive(FakeDevice::MediaServer(L"uuid:s1"));

  std::vector<StatementRecorder::Record> records = recorder_.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, L"BEGIN IMMEDIATE");
  EXPECT_EQ(records[1].text.compare(0, 23, L"INSERT INTO server_tbl "), 0);
  EXPECT_EQ(records[1].result, 1);
  // Here the transaction had begun, so it must be closed before the next device can begin one of
  // its own.
  EXPECT_EQ(records[2].text, L"ROLLBACK");
  EXPECT_EQ(Cell("uuid:s1", "status"), "0");
  EXPECT_TRUE(host_.Calls().empty());
}

// Result 19 means any constraint of the owner's schema, not only the unique uuid:
// without a stored row of this uuid the INSERT simply failed.
TEST_F(DeviceArrivalTest, AConstraintFailureWithoutAStoredRowIsNeitherUpdatedNorAnnounced) {
  struct Case {
    const char* name;
    const char* schema;
  };
  // RAISE(ABORT) and RAISE(FAIL) both report 19, as does the unique index, where another uuid
  // already holds the fake server's address. In none of the cases is uuid:s1 stored.
  const Case cases[] = {
      {"trigger raising abort",
       "CREATE TRIGGER refuse BEFORE INSERT ON server_tbl BEGIN SELECT RAISE(ABORT, 'no'); END"},
      {"trigger raising fail",
       "CREATE TRIGGER refuse BEFORE INSERT ON server_tbl BEGIN SELECT RAISE(FAIL, 'no'); END"},
      {"another unique column",
       "CREATE UNIQUE INDEX one_per_address ON server_tbl (ip_address);"
       "INSERT INTO server_tbl (uuid, ip_address, status) VALUES ('uuid:other', '192.0.2.1', 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The schema objects of the previous case have to go first: its trigger would block this
    // case's INSERT, and a second trigger named refuse could not be created.
    database_.Exec(
        "DROP TRIGGER IF EXISTS refuse; DROP INDEX IF EXISTS one_per_address;"
        "DELETE FROM server_tbl;");
    database_.Exec(c.schema);
    recorder_.Clear();

    Arrive(FakeDevice::MediaServer(L"uuid:s1"));

    std::vector<StatementRecorder::Record> records = recorder_.Records();
    // The SELECT finds no row, so there is nothing to update and the handler rolls back instead of
    // sending an UPDATE that would match nothing.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].result, 19);
    EXPECT_EQ(records[2].text, L"SELECT server_id FROM server_tbl WHERE uuid = 'uuid:s1'");
    EXPECT_EQ(records[3].text, L"ROLLBACK");
    EXPECT_FALSE(Recorded("uuid:s1"));
  }
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(DeviceArrivalTest, InsertedDeviceWhoseIdCannotBeReadIsAnnouncedWithoutCapabilities) {
  // The trigger changes the uuid as soon as the row is in, so the SELECT for the id finds nothing.
  // The INSERT itself succeeded, so the row is kept and announced, but without an id the
  // capabilities cannot be attached to it.
  database_.Exec(
      "CREATE TRIGGER rename_new AFTER INSERT ON server_tbl BEGIN "
      "UPDATE server_tbl SET uuid = 'renamed' WHERE server_id = NEW.server_id; END;");

  Arrive(FakeDevice::MediaServer(L"uuid:s1"));

  EXPECT_TRUE(Recorded("renamed"));
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_capability_tbl"), "0");
  EXPECT_EQ(host_.Calls(), Texts{L"added uuid:s1"});
}

// The tree is walked depth first, children in index order, a parent announced before
// its children; a child that cannot be had is passed over.
TEST_F(DeviceArrivalTest, TreeIsRecordedDepthFirstParentsBeforeChildren) {
  ComPtr<FakeDevice> root = FakeDevice::MediaServer(L"uuid:root");
  ComPtr<FakeDevice> first = FakeDevice::MediaRenderer(L"uuid:first");
  first->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:first-child"));
  root->AddEmbeddedDevice(first);
  root->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:unreachable"));
  root->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:third"));
  // Index 1 is uuid:unreachable. The walk goes on to index 2, so one failing child does not cost
  // the ones after it.
  root->EmbeddedDevices().FailAt(1, E_FAIL);

  Arrive(root);
  Arrive(root);

  EXPECT_EQ(host_.Calls(),
            (Texts{L"added uuid:root", L"added uuid:first", L"added uuid:first-child",
                   L"added uuid:third", L"updated uuid:root", L"updated uuid:first",
                   L"updated uuid:first-child", L"updated uuid:third"}));
  // Ordering by server_id gives the order of insertion. The grandchild carries uuid:root and not
  // its parent uuid:first: root_uuid names the top of the tree at any depth.
  EXPECT_EQ(database_.Query("SELECT uuid, root_uuid FROM server_tbl ORDER BY server_id"),
            (std::vector<TestDatabase::Row>{{"uuid:root", "uuid:root"},
                                            {"uuid:first", "uuid:root"},
                                            {"uuid:first-child", "uuid:root"},
                                            {"uuid:third", "uuid:root"}}));
}

// A device's row and its capability rows are one transaction: another connection
// sees neither until both are committed, and a stop between two capability inserts
// rolls back the row too, so the host hears of nothing that is not stored.
TEST_F(DeviceArrivalTest, ADevicesRowAndItsCapabilitiesAreOneTransaction) {
  ComPtr<FakeDevice> server = FakeDevice::Typed(ServerType, L"uuid:s1");
  // The comma-separated list yields three capability rows, which leaves room for a stop between
  // two inserts.
  server->AddService(FakeService::ConnectionManager(L"a,b,c", L""));
  {
    StatementTrigger trigger;
    std::vector<TestDatabase::Row> seen;
    // The query runs in the middle of the transaction over the test's own connection, which sees
    // committed data only. An empty result therefore means that the row was still pending.
    trigger.AfterStatement(L"INSERT INTO server_tbl ",
                           [&] { seen = database_.Query("SELECT uuid FROM server_tbl"); });

    Arrive(server);

    EXPECT_TRUE(trigger.Fired());
    EXPECT_TRUE(seen.empty()) << "the row was visible before its capabilities were stored";
    EXPECT_EQ(CapabilityRows(database_, "uuid:s1").size(), 3u);
    EXPECT_EQ(host_.Calls(), Texts{L"added uuid:s1"});
  }
  // Both tables are emptied so that the second arrival inserts again, and a row found afterwards
  // could not be left over from the first.
  database_.Exec("DELETE FROM server_tbl; DELETE FROM server_capability_tbl");
  host_.Clear();
  // Starts unsignalled, so the arrival gets under way. Being manual-reset, it stays set once the
  // trigger has fired, and later tests of it see the stop too.
  engine_->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    StatementTrigger trigger;
    trigger.AfterStatement(L"INSERT INTO server_capability_tbl ",
                           [this] { SetEvent(engine_->stopEvent); });

    Arrive(server);

    EXPECT_TRUE(trigger.Fired());
    EXPECT_EQ(trigger.Statements().back(), L"ROLLBACK");
  }
  // The trigger that signals the event is gone with its scope by now, so it cannot touch the
  // closed handle. The engine's pointer is cleared for the same reason.
  CloseHandle(engine_->stopEvent);
  engine_->stopEvent = nullptr;
  EXPECT_FALSE(Recorded("uuid:s1"));
  EXPECT_EQ(database_.Value("SELECT count(*) FROM server_capability_tbl"), "0");
  EXPECT_TRUE(host_.Calls().empty());
}

// StopSearch while a tree is being recorded: the device in hand is finished, no
// further embedded device is walked.
TEST_F(DeviceArrivalTest, AStopEndsTheWalkBeforeTheNextEmbeddedDevice) {
  ComPtr<FakeDevice> root = FakeDevice::MediaServer(L"uuid:root");
  ComPtr<FakeDevice> first = FakeDevice::MediaRenderer(L"uuid:first");
  first->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:first-child"));
  root->AddEmbeddedDevice(first);
  root->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:second"));
  engine_->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The stop comes while uuid:first is being announced, after its row has been stored. That leaves
  // its child and its sibling as the devices that must not be walked.
  host_.SetHook([this](const std::wstring& call) {
    if (call == L"added uuid:first") SetEvent(engine_->stopEvent);
  });

  Arrive(root);

  // The hook uses the event, so it is removed before the handle is closed.
  host_.SetHook(nullptr);
  CloseHandle(engine_->stopEvent);
  engine_->stopEvent = nullptr;
  EXPECT_EQ(host_.Calls(), (Texts{L"added uuid:root", L"added uuid:first"}));
  EXPECT_FALSE(Recorded("uuid:first-child"));
  EXPECT_FALSE(Recorded("uuid:second"));
}

TEST_F(DeviceArrivalTest, EmbeddedDevicesThatCannotBeListedAreNotWalked) {
  struct Case {
    const char* name;
    Script script;
  };
  // The list object, its presence and its count can each fail. None of these affects the root,
  // which is still recorded and announced.
  const Case cases[] = {
      {"list unreadable",
       [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetEmbeddedDevices, E_FAIL); }},
      {"no list object", [](FakeDevice& d) { d.ReturnNull(FakeDevice::Op::kGetEmbeddedDevices); }},
      {"count unreadable",
       [](FakeDevice& d) { d.EmbeddedDevices().Fail(FakeDeviceList::Op::kGetCount, E_FAIL); }},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring udn = L"uuid:list-" + std::to_wstring(++index);
    ComPtr<FakeDevice> root = FakeDevice::MediaServer(udn.c_str());
    root->AddEmbeddedDevice(FakeDevice::MediaServer((udn + L"-child").c_str()));
    c.script(*root.Get());
    host_.Clear();

    Arrive(root);

    EXPECT_FALSE(Recorded(Utf8(udn + L"-child")));
    EXPECT_EQ(host_.Calls(), Texts{L"added " + udn});
  }
}

TEST_F(DeviceArrivalTest, DeviceTheFinderDoesNotYieldIsDroppedWithoutOpeningTheDatabase) {
  // This UDN is scripted to yield no device, while uuid:unknown below is not scripted at all. Both
  // end the same way.
  finder_->ScriptLookup(L"uuid:none", nullptr);

  engine_->HandleDeviceArrival(L"uuid:unknown");
  engine_->HandleDeviceArrival(L"uuid:none");
  // A null UDN is passed on to the finder like any other, as the log shows, and is dropped because
  // no device comes back.
  engine_->HandleDeviceArrival(nullptr);

  EXPECT_EQ(finder_->Log(), (Texts{L"LookupDevice(uuid:unknown)", L"LookupDevice(uuid:none)",
                                   L"LookupDevice(<null>)"}));
  EXPECT_TRUE(Statements().empty());
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
