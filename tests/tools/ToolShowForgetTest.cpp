// tevds show and tevds forget: one device's rows, read and removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;

namespace {

// Googletest builds a new fixture for each test, so each one starts from the same three devices
// and five capability rows, whatever a forget in another test deleted.
class ToolDeviceTest : public ::testing::Test {
 protected:
  // A server (server_id 1) with an embedded renderer (2), and a second server (3);
  // capability rows for each, inserted out of order.
  void SetUp() override {
    // The server rows name no server_id, so the ids 1, 2 and 3 follow from the order of insertion,
    // and the capability rows refer to them by number: a server row added or moved here shifts
    // them. root_uuid ties 'uuid:nas-tv' to 'uuid:nas'. Direction 1 is printed as Source and 0 as
    // Sink.
    database_.Exec(
        "INSERT INTO server_tbl (uuid, friendly_name, description_uri, device_type, ip_address,"
        " mac_address, root_uuid, enable_collection, connection_status, status, last_update)"
        " VALUES"
        " ('uuid:nas', 'NAS', 'http://10.0.0.5/d.xml', 0, '10.0.0.5', 'aa:bb:cc:dd:ee:ff',"
        "  'uuid:nas', 1, 0, 1, '2026-01-02 03:04:05'),"
        " ('uuid:nas-tv', 'NAS renderer', 'http://10.0.0.5/d.xml', 1, '10.0.0.5', NULL,"
        "  'uuid:nas', NULL, 0, 1, '2026-01-02 03:04:05'),"
        " ('uuid:other', 'Other', 'http://10.0.0.6/d.xml', 0, '10.0.0.6', NULL, 'uuid:other', 1,"
        "  0, 0, '2026-01-02 03:04:06');"
        "INSERT INTO server_capability_tbl (server_id, direction, capability_order, protocolInfo)"
        " VALUES (1, 0, 0, 'http-get:*:image/jpeg:*'), (1, 1, 1, 'http-get:*:video/mp4:*'),"
        " (1, 1, 0, 'http-get:*:audio/mpeg:*'), (2, 0, 0, 'http-get:*:audio/L16:*'),"
        " (3, 1, 0, 'http-get:*:audio/flac:*');");
  }

  // COUNT(*) gives a row even for an empty table, so there is a value to dereference. It comes
  // back as text, which is why the tests compare it with "3" and not with 3.
  std::string Count(const std::string& table) const {
    return *database_.Value("SELECT COUNT(*) FROM " + table);
  }

  TestDatabase database_;
};

TEST_F(ToolDeviceTest, ShowPrintsTheRowAndTheCapabilitiesInTheirOrder) {
  // The time is printed with its offset from UTC. Fixing TZ keeps that at +00:00, whatever zone
  // the machine is in.
  ToolRun run({"show", "uuid:nas", "--db", database_.Path()}, {{"TZ", "UTC"}});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  // The whole output is compared, so column widths, field order and blank lines count too. The two
  // Source rows went in with order 1 before order 0 and must come out as 0, 1, ahead of the Sink
  // row.
  EXPECT_EQ(run.Out(),
            "FIELD              VALUE\n"
            "uuid               uuid:nas\n"
            "friendly_name      NAS\n"
            "status             1 present\n"
            "device_type        0 server\n"
            "ip_address         10.0.0.5\n"
            "mac_address        aa:bb:cc:dd:ee:ff\n"
            "description_uri    http://10.0.0.5/d.xml\n"
            "root_uuid          uuid:nas\n"
            "server_id          1\n"
            "enable_collection  1\n"
            "connection_status  0 capabilities collected\n"
            "last_update        2026-01-02T03:04:05+00:00\n"
            "\n"
            "2 Source and 1 Sink capabilities\n"
            "\n"
            "DIRECTION  ORDER  PROTOCOLINFO\n"
            "Source         0  http-get:*:audio/mpeg:*\n"
            "Source         1  http-get:*:video/mp4:*\n"
            "Sink           0  http-get:*:image/jpeg:*\n");
  EXPECT_EQ(run.Err(), "");
}

TEST_F(ToolDeviceTest, ShowJsonHoldsTheRowAndItsCapabilities) {
  // The embedded renderer has a root_uuid other than its own uuid and exactly one capability, so
  // the array below can be written out whole.
  ToolRun run({"show", "uuid:nas-tv", "--json", "--db", database_.Path()}, {{"TZ", "UTC"}});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(),
              HasSubstr("  \"uuid\": \"uuid:nas-tv\",\n  \"root_uuid\": \"uuid:nas\",\n"));
  EXPECT_THAT(run.Out(), HasSubstr("  \"last_update\": \"2026-01-02T03:04:05+00:00\",\n"
                                   "  \"capabilities\": [\n"
                                   "    {\n"
                                   "      \"direction\": 0,\n"
                                   "      \"direction_text\": \"Sink\",\n"
                                   "      \"capability_order\": 0,\n"
                                   "      \"protocolInfo\": \"http-get:*:audio/L16:*\"\n"
                                   "    }\n"
                                   "  ]\n"
                                   "}\n"));
}

TEST_F(ToolDeviceTest, ShowAndForgetOfAnUnknownDeviceFail) {
  for (const char* command : {"show", "forget"}) {
    ToolRun run({command, "uuid:none", "--db", database_.Path()});
    EXPECT_EQ(run.Wait(), 1) << run.Both();
    EXPECT_EQ(run.Err(), "tevds: no device uuid:none is recorded in " + database_.Path() +
                             " ('tevds list' shows the recorded devices)\n");
  }
  // A forget that finds no device must leave the other rows alone: still three devices and five
  // capabilities.
  EXPECT_EQ(Count("server_tbl"), "3");
  EXPECT_EQ(Count("server_capability_tbl"), "5");
}

// A root device goes with the devices embedded in it; the other device stays.
TEST_F(ToolDeviceTest, ForgetRemovesTheDeviceItsEmbeddedDevicesAndTheirCapabilities) {
  ToolRun run({"forget", "uuid:nas", "--db", database_.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  // Two devices are the NAS itself and the renderer whose root_uuid names it. Their capabilities
  // are three for server_id 1 and one for server_id 2, four in all.
  EXPECT_EQ(run.Out(), "forgot uuid:nas: 2 devices and 4 capabilities\n");
  // group_concat joins the values of all rows, so equality with a single value also proves that
  // one row is left; two capability rows of server 3 would read "3,3".
  EXPECT_EQ(*database_.Value("SELECT group_concat(uuid) FROM server_tbl"), "uuid:other");
  EXPECT_EQ(*database_.Value("SELECT group_concat(server_id) FROM server_capability_tbl"), "3");

  // This device is its own root and has nothing embedded, so the message must use the singular for
  // both counts.
  ToolRun embedded({"forget", "uuid:other", "--db", database_.Path()});
  ASSERT_EQ(embedded.Wait(), 0) << embedded.Both();
  EXPECT_EQ(embedded.Out(), "forgot uuid:other: 1 device and 1 capability\n");
}

// The rows go in one transaction: when the last statement fails, the capability
// rows deleted before it are back.
TEST_F(ToolDeviceTest, ForgetRemovesNothingWhenItCannotRemoveEverything) {
  // The trigger aborts the first delete of a server row, and its text 'kept' becomes the database
  // error that the tool prints.
  database_.Exec(
      "CREATE TRIGGER keep BEFORE DELETE ON server_tbl BEGIN SELECT RAISE(ABORT, 'kept'); END");
  ToolRun run({"forget", "uuid:nas", "--db", database_.Path()});
  // A database error ends with status 3, apart from the 1 of an unknown device.
  EXPECT_EQ(run.Wait(), 3) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: database " + database_.Path() + ": kept\n");
  EXPECT_EQ(Count("server_tbl"), "3");
  // Without the rollback this would be 1, since the four capability rows of the NAS and its
  // renderer would be gone.
  EXPECT_EQ(Count("server_capability_tbl"), "5");
}

}  // namespace
