// tevds list on a database with present, absent and expired devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;

namespace {

class ToolListTest : public ::testing::Test {
 protected:
  // Four devices, in server_id order: a present server with two Source and one Sink
  // capability, an absent renderer, an expired server, and a present renderer whose
  // name is not ASCII, with three Sink capabilities.
  void SetUp() override {
    // The capability rows name their devices by server_id, which follows the order of the first
    // INSERT, so a new device belongs at its end. Direction 1 counts as Source and 0 as Sink:
    // device 1 has two rows with 1 and one with 0, which the table shows as 2 and 1.
    database_.Exec(
        "INSERT INTO server_tbl (uuid, friendly_name, description_uri, device_type, ip_address,"
        " mac_address, root_uuid, enable_collection, connection_status, status, last_update)"
        " VALUES"
        " ('uuid:srv-present', 'Kitchen NAS', 'http://10.0.0.5/d.xml', 0, '10.0.0.5',"
        "  'aa:bb:cc:dd:ee:ff', 'uuid:srv-present', 1, 0, 1, '2026-01-02 03:04:05'),"
        " ('uuid:rnd-absent', 'Bedroom TV', 'http://10.0.0.7/d.xml', 1, '10.0.0.7', NULL,"
        "  'uuid:rnd-absent', NULL, 92, 0, '2026-01-02 03:04:06'),"
        " ('uuid:srv-expired', 'Old box', 'http://10.0.0.8/d.xml', 0, '10.0.0.8', NULL,"
        "  'uuid:srv-expired', 0, 1, 2, '2025-01-01 00:00:00'),"
        " ('uuid:rnd-present', 'Älvsjö speaker', 'http://10.0.0.9/d.xml', 1, '10.0.0.9', '',"
        "  'uuid:srv-present', NULL, 4, 1, '2026-01-02 03:04:07');"
        "INSERT INTO server_capability_tbl (server_id, direction, capability_order, protocolInfo)"
        " VALUES (1, 1, 0, 'http-get:*:audio/mpeg:*'), (1, 1, 1, 'http-get:*:video/mp4:*'),"
        " (1, 0, 0, 'http-get:*:image/jpeg:*'), (4, 0, 0, 'a'), (4, 0, 1, 'b'), (4, 0, 2, 'c'),"
        " (3, 1, 0, 'x');");
  }

  // GoogleTest builds a new fixture object for each test, so a test may change these rows without
  // touching the others.
  TestDatabase database_;
};

TEST_F(ToolListTest, ShowsPresentThenAbsentDevicesAndCountsTheExpiredOnes) {
  ToolRun run({"list", "--db", database_.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  // The whole output is compared, so the column widths count too: the name column is 14 wide for
  // "Älvsjö speaker", which takes 16 bytes. The NULL and the empty mac_address both come out as
  // "-".
  EXPECT_EQ(
      run.Out(),
      "STATUS   TYPE      NAME            IP        MAC                CONNECTION          "
      "             SOURCE  SINK  UDN\n"
      "present  server    Kitchen NAS     10.0.0.5  aa:bb:cc:dd:ee:ff  0 capabilities "
      "collected              2     1  uuid:srv-present\n"
      "present  renderer  Älvsjö speaker  10.0.0.9  -                  4 HTTP 404 not found "
      "                 0     3  uuid:rnd-present\n"
      "absent   renderer  Bedroom TV      10.0.0.7  -                  92 no ConnectionManager "
      "service       0     0  uuid:rnd-absent\n"
      "(1 expired device not shown: --all shows them)\n");
  EXPECT_EQ(run.Err(), "");
}

// A name may hold anything a device chose: controls (C0, C1 as CSI), a bidi override
// and a byte that is not UTF-8 reach the terminal as '?' each.
TEST_F(ToolListTest, NamesAreShownWithoutTheirControlsAndOverrides) {
  // char() takes code points: 27 is ESC, 155 the C1 control CSI, 8238 and 8294 bidi controls. The
  // CAST puts in the raw byte FF, which no UTF-8 text can hold.
  database_.Exec(
      "UPDATE server_tbl SET friendly_name = 'a' || char(27) || '[2Jb' || char(155) || 'c' || "
      "char(8238) || 'd' || char(8294) || CAST(X'FF' AS TEXT) || 'e' WHERE server_id = 1");
  ToolRun run({"list", "--db", database_.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("present  server    a?[2Jb?c?d??e "));
}

TEST_F(ToolListTest, AllShowsTheExpiredDevicesLast) {
  ToolRun run({"list", "--all", "--db", database_.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  const std::string out = run.Out();
  EXPECT_THAT(out, HasSubstr("\nexpired  server    Old box         10.0.0.8  -                  "
                             "1 device not reachable                1     0  uuid:srv-expired\n"));
  // A missing absent renderer fails here as well, since find would return npos, the largest
  // size_t.
  EXPECT_LT(out.find("uuid:rnd-absent"), out.find("uuid:srv-expired"));
  // With --all nothing is held back, so the closing hint about expired devices has to be gone.
  EXPECT_EQ(out.find("not shown"), std::string::npos);
}

TEST_F(ToolListTest, JsonHoldsEveryShownDeviceWithItsCodesAndMeanings) {
  // TZ is fixed because last_update carries the offset of the local zone; otherwise the expected
  // text would depend on the machine.
  ToolRun run({"list", "--json", "--db", database_.Path()}, {{"TZ", "UTC"}});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  const std::string out = run.Out();
  // Cuts out the first object with its closing brace and comma, so its fields, their order and the
  // indentation are compared exactly.
  EXPECT_EQ(out.substr(0, out.find("},") + 2),
            "[\n"
            "  {\n"
            "    \"server_id\": 1,\n"
            "    \"uuid\": \"uuid:srv-present\",\n"
            "    \"root_uuid\": \"uuid:srv-present\",\n"
            "    \"status\": 1,\n"
            "    \"status_text\": \"present\",\n"
            "    \"device_type\": 0,\n"
            "    \"type_text\": \"server\",\n"
            "    \"friendly_name\": \"Kitchen NAS\",\n"
            "    \"ip_address\": \"10.0.0.5\",\n"
            "    \"mac_address\": \"aa:bb:cc:dd:ee:ff\",\n"
            "    \"description_uri\": \"http://10.0.0.5/d.xml\",\n"
            "    \"enable_collection\": 1,\n"
            "    \"connection_status\": 0,\n"
            "    \"connection_meaning\": \"capabilities collected\",\n"
            "    \"source_count\": 2,\n"
            "    \"sink_count\": 1,\n"
            "    \"last_update\": \"2026-01-02T03:04:05+00:00\"\n"
            "  },");
  EXPECT_THAT(out, HasSubstr("\"friendly_name\": \"Älvsjö speaker\""));
  // A NULL column becomes a JSON null and not 0, which is a value of its own here: the expired
  // server has it.
  EXPECT_THAT(out, HasSubstr("\"enable_collection\": null,\n    \"connection_status\": 92,\n"
                             "    \"connection_meaning\": \"no ConnectionManager service\""));
  EXPECT_EQ(out.find("uuid:srv-expired"), std::string::npos);
  // The last object has no comma after it, and no hint about expired devices follows the array,
  // which would break a JSON parser.
  EXPECT_EQ(out.substr(out.size() - 6), "  }\n]\n");
}

// The library stores local times without their offset; JSON gives them one, the
// offset of that moment's local time.
TEST_F(ToolListTest, JsonTimesCarryTheirOffset) {
  // POSIX zone strings count the offset westward, so IST-5:30 lies east of UTC and gives +05:30.
  // The third zone has summer time from March to November, so a January time gets the standard
  // -05:00. The clock time stays 03:04:05 in all three: it is labelled, not converted.
  for (const auto& zone : std::vector<std::pair<const char*, const char*>>{
           {"UTC", "2026-01-02T03:04:05+00:00"},
           {"IST-5:30", "2026-01-02T03:04:05+05:30"},
           {"EST5EDT,M3.2.0,M11.1.0", "2026-01-02T03:04:05-05:00"}}) {
    ToolRun run({"list", "--json", "--db", database_.Path()}, {{"TZ", zone.first}});
    ASSERT_EQ(run.Wait(), 0) << run.Both();
    EXPECT_THAT(run.Out(), HasSubstr("\"last_update\": \"" + std::string(zone.second) + "\""))
        << zone.first;
  }
}

// One run of list: the options added to the command and the UDNs expected in its table. An empty
// shown means that no table row is expected.
struct FilterCase {
  std::vector<std::string> options;
  std::vector<std::string> shown;  // in the order shown
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilterCase; a failing case is then named by its options.
void PrintTo(const FilterCase& test, std::ostream* out) {
  *out << ToolRun::CommandLine(test.options);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ToolListTest.
class ToolListFilterTest : public ToolListTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ToolListFilterTest, ShowsOnlyTheDevicesAskedFor) {
  std::vector<std::string> args = {"list", "--db", database_.Path()};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  ToolRun run(args);
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  std::vector<std::string> shown;
  // The UDNs found are gathered in the order of this loop, so each case has to list its devices in
  // the same order.
  for (const char* udn :
       {"uuid:srv-present", "uuid:rnd-present", "uuid:rnd-absent", "uuid:srv-expired"}) {
    // The UDN is the last column, so two blanks before it and a line end after it match only a
    // table cell. In JSON it stands in quotes and is not found, which is why the --json case
    // expects an empty list although the absent renderer fits its filter.
    const size_t at = run.Out().find(std::string("  ") + udn + "\n");
    if (at != std::string::npos) shown.push_back(udn);
  }
  EXPECT_EQ(shown, GetParam().shown) << run.Out();
  // JSON output begins with '[' and has no such message, so it is left out of this check.
  if (GetParam().shown.empty() && run.Out().front() != '[') {
    EXPECT_EQ(run.Out(), "no recorded device matches\n");
  }
}

// Without --all, --type server leaves out the expired server, while --status expired shows it
// without needing --all. No device is both expired and a renderer, so the last case gets the
// message for no match.
INSTANTIATE_TEST_SUITE_P(
    TypeAndStatus, ToolListFilterTest,
    ::testing::Values(FilterCase{{"--type", "server"}, {"uuid:srv-present"}},
                      FilterCase{{"--type", "server", "--all"},
                                 {"uuid:srv-present", "uuid:srv-expired"}},
                      FilterCase{{"--type", "renderer"}, {"uuid:rnd-present", "uuid:rnd-absent"}},
                      FilterCase{{"--status", "present"}, {"uuid:srv-present", "uuid:rnd-present"}},
                      FilterCase{{"--status", "absent"}, {"uuid:rnd-absent"}},
                      FilterCase{{"--status", "expired"}, {"uuid:srv-expired"}},
                      FilterCase{{"--status", "absent", "--type", "renderer", "--json"}, {}},
                      FilterCase{{"--status", "expired", "--type", "renderer"}, {}}));

TEST_F(ToolListTest, JsonWithAllHoldsTheExpiredDevices) {
  ToolRun run({"list", "--json", "--all", "--db", database_.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("\"uuid\": \"uuid:srv-expired\""));
  EXPECT_THAT(run.Out(), HasSubstr("\"status_text\": \"expired\""));
}

// Texts from devices go into JSON escaped, and codes the library never writes are
// shown as they are.
TEST(ToolListJsonTest, EscapesTextsAndKeepsUnknownCodes) {
  TestDatabase database;
  // SQL takes a backslash literally, so the stored name holds just one. Status 5, type 7 and
  // connection status 42 are the codes without a known meaning.
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, device_type, connection_status, status)"
      " VALUES ('uuid:odd', 'say \"hi\" \\ to' || char(10) || 'all' || char(9) || char(1), 7,"
      " 42, 5)");
  ToolRun json({"list", "--json", "--db", database.Path()});
  ASSERT_EQ(json.Wait(), 0) << json.Both();
  EXPECT_THAT(json.Out(),
              HasSubstr("\"friendly_name\": \"say \\\"hi\\\" \\\\ to\\nall\\t\\u0001\""));
  EXPECT_THAT(json.Out(), HasSubstr("\"status\": 5,\n    \"status_text\": \"status 5\""));
  EXPECT_THAT(json.Out(), HasSubstr("\"connection_meaning\": \"unknown code\""));

  ToolRun table({"list", "--db", database.Path()});
  ASSERT_EQ(table.Wait(), 0) << table.Both();
  // The table replaces what JSON escapes: one '?' for the line feed after "to", two for the tab
  // and the character 1 after "all".
  EXPECT_THAT(table.Out(), HasSubstr("status 5  type 7  say \"hi\" \\ to?all??  "));
  EXPECT_THAT(table.Out(), HasSubstr("42 unknown code"));
}

// Columns are as wide as the widest cell on a terminal: East Asian characters take
// two columns, a combining accent none.
TEST(ToolListWidthTest, AlignsNamesByTheirWidthOnTheTerminal) {
  TestDatabase database;
  // 東京 is two characters in six bytes but fills four columns, just like abcd. The third name is an
  // e with the combining accent U+0301 and fills one.
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, device_type, ip_address, status) VALUES"
      " ('uuid:1', '東京', 0, '10.0.0.1', 1), ('uuid:2', 'abcd', 0, '10.0.0.2', 1),"
      " ('uuid:3', 'e' || char(769), 0, '10.0.0.3', 1)");
  ToolRun run({"list", "--db", database.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("\npresent  server  東京  10.0.0.1  "));
  EXPECT_THAT(run.Out(), HasSubstr("\npresent  server  abcd  10.0.0.2  "));
  // Three blanks pad the one-column name to four and two more separate the columns, five in all.
  // The bytes CC 81 are the accent in UTF-8.
  EXPECT_THAT(run.Out(), HasSubstr("\npresent  server  e\xcc\x81     10.0.0.3  "));
}

// What a device sends never reaches the terminal as a command: control characters
// of both sets, and bytes that are no UTF-8, are shown as '?'.
TEST(ToolListWidthTest, ShowsControlsAndBrokenTextAsQuestionMarks) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, friendly_name, status) VALUES"
      " ('uuid:1', 'a' || char(27) || '[2Jb' || char(155) || 'c' || CAST(X'FF' AS TEXT), 1)");
  ToolRun run({"list", "--db", database.Path()});
  ASSERT_EQ(run.Wait(), 0) << run.Both();
  // char(155) is stored as two bytes but gives one '?', so a control is replaced as a character
  // and not byte by byte.
  EXPECT_THAT(run.Out(), HasSubstr("  a?[2Jb?c?  "));
}

// An empty database has a message of its own, unlike a filter that matches nothing. JSON stays a
// valid document, an empty array, so a program reading it needs no special case.
TEST(ToolListEmptyTest, SaysThatNothingIsRecorded) {
  TestDatabase database;
  ToolRun table({"list", "--db", database.Path()});
  ASSERT_EQ(table.Wait(), 0) << table.Both();
  EXPECT_EQ(table.Out(), "no devices recorded\n");
  ToolRun json({"list", "--json", "--db", database.Path()});
  ASSERT_EQ(json.Wait(), 0) << json.Both();
  EXPECT_EQ(json.Out(), "[]\n");
}

}  // namespace
