// tevds search and check against real and simulated UPnP devices, inside the test's
// private network namespace (tests/netns/netns-run --veth).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/Peers.h"
#include "tests/tools/ToolRun.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

// The numbers of Source and Sink capability rows the library stored for `udn`.
std::pair<int, int> StoredCounts(const std::string& path, const std::string& udn) {
  SqliteConnection db(path, false, 5000);
  // The outer query reads server_tbl, so a device with a row but no capabilities gives one row of
  // 0 and 0, while an unrecorded UDN gives no row.
  const auto rows = db.Query(
      "SELECT (SELECT COUNT(*) FROM server_capability_tbl c WHERE c.server_id = s.server_id"
      " AND direction = 1), (SELECT COUNT(*) FROM server_capability_tbl c"
      " WHERE c.server_id = s.server_id AND direction = 0) FROM server_tbl s WHERE uuid = '" +
      udn + "'");
  // -1 cannot be mistaken for a real count, so a caller expecting more than 0 fails when the
  // device was not recorded.
  if (rows.empty()) return {-1, -1};
  return {std::stoi(*rows[0][0]), std::stoi(*rows[0][1])};
}

// The table line of a device: status, type, name and so on up to its UDN.
std::string TableLineOf(const std::string& out, const std::string& udn) {
  // The last match is wanted, since the table comes at the end of a search. Event lines cannot
  // match: there the UDN is followed by the type, not by a newline. The result stops before the
  // two spaces and the UDN, so a caller's pattern can end with "$" right after the Sink count.
  const size_t end = out.rfind("  " + udn + "\n");
  if (end == std::string::npos) return "";
  // If the line is the first of the output, rfind gives npos, and adding 1 wraps it to 0, the
  // start of the text.
  const size_t start = out.rfind('\n', end) + 1;
  return out.substr(start, end - start);
}

// An event line's fixed part: the event, the UDN and the type.
std::string Event(const char* kind, const std::string& udn, const char* type) {
  std::string padded = kind;
  // Pads the event to eight characters: "added" gets three spaces and, with the separator, stands
  // four spaces before the UDN, as in the literal that Record waits for. A longer word would be
  // cut.
  padded.resize(8, ' ');
  // The type is not padded, so callers that also match the name add the spaces themselves: four
  // after "server", two after "renderer".
  return "  " + padded + " " + udn + "  " + type;
}

// Ends a search that runs until stopped, as Ctrl-C would.
int StopSearch(ToolRun* run) {
  run->Signal(SIGINT);
  return run->Wait();
}

// The first run of the tool: minidlna and gmediarender are recorded with the
// capabilities they answered, the server's goodbye is reported, and the last
// table shows the server absent and the renderer present.
TEST(ToolRealPeersTest, SearchRecordsBothPeersAndTheServersDeparture) {
  TempDir folder;
  const std::string db = folder.File("devices.db");
  MiniDlnaPeer::Options serverOptions;
  serverOptions.friendlyName = "Test media server";
  MiniDlnaPeer server(serverOptions);
  GMediaRenderPeer::Options rendererOptions;
  rendererOptions.friendlyName = "Test renderer";
  GMediaRenderPeer renderer(rendererOptions);

  ToolRun run({"search", "--db", db, "--interface", PrivateNetwork::kControlPointInterface});
  // Both arrivals must be seen before the server is ended; otherwise its goodbye could come before
  // there is a recorded device to report as removed.
  ASSERT_TRUE(
      run.WaitForOutput(Event("added", server.Udn(), "server") + "    \"Test media server\"\n"))
      << run.Both();
  ASSERT_TRUE(
      run.WaitForOutput(Event("added", renderer.Udn(), "renderer") + "  \"Test renderer\"\n"))
      << run.Both();
  server.Terminate();
  // The search may be stopped only after this event, because the table it prints at its end has to
  // show the server as absent.
  ASSERT_TRUE(run.WaitForOutput(Event("removed", server.Udn(), "server"))) << run.Both();
  ASSERT_EQ(StopSearch(&run), 0) << run.Both();

  // What real peers offer is not fixed by the test, so the numbers in the table are compared with
  // the rows in the database, read once the tool has ended.
  const std::pair<int, int> serverCounts = StoredCounts(db, server.Udn());
  const std::pair<int, int> rendererCounts = StoredCounts(db, renderer.Udn());
  EXPECT_GT(serverCounts.first, 0) << "a media server offers Source entries";
  EXPECT_GT(rendererCounts.second, 0) << "a media renderer accepts Sink entries";
  const std::string out = run.Out();
  EXPECT_THAT(TableLineOf(out, server.Udn()),
              ContainsRegex("^absent   server    Test media server  10\\.77\\.0\\.[12] +- +0 "
                            "capabilities collected +" +
                            std::to_string(serverCounts.first) + " +" +
                            std::to_string(serverCounts.second) + "$"));
  EXPECT_THAT(TableLineOf(out, renderer.Udn()),
              ContainsRegex("^present  renderer  Test renderer +10\\.77\\.0\\.2 +- +0 "
                            "capabilities collected +" +
                            std::to_string(rendererCounts.first) + " +" +
                            std::to_string(rendererCounts.second) + "$"));
  EXPECT_LT(out.find(TableLineOf(out, renderer.Udn())), out.find(TableLineOf(out, server.Udn())))
      << "present devices come first";
}

// A root with three Source entries and an embedded renderer with two Sink entries, which the tests
// expect back as the counts 3 and 0, and 0 and 2. The quotes in the root's name test the escaping
// in event lines and JSON.
SimulatedDevice ServerWithEmbeddedRenderer() {
  SimulatedDevice renderer;
  renderer.type = "MediaRenderer:1";
  renderer.udn = "uuid:70000000-0000-4000-8000-000000000002";
  renderer.friendlyName = "Embedded renderer";
  renderer.sink = "http-get:*:audio/mpeg:*,http-get:*:audio/L16:*";
  SimulatedDevice server;
  server.udn = "uuid:70000000-0000-4000-8000-000000000001";
  server.friendlyName = "Simulated \"NAS\"";
  server.source = "http-get:*:audio/mpeg:*,http-get:*:video/mp4:*,http-get:*:image/jpeg:*";
  server.embedded = {renderer};
  return server;
}

TEST(ToolSimulatedPeersTest, SearchReportsARootBeforeItsEmbeddedDeviceWithExactCounts) {
  TempDir folder;
  const std::string db = folder.File("devices.db");
  DeviceSimulator simulator({ServerWithEmbeddedRenderer()});
  ToolRun run({"search", "--db", db, "--interface", "lo"});
  const std::string embedded =
      Event("added", "uuid:70000000-0000-4000-8000-000000000002", "renderer") +
      "  \"Embedded renderer\"\n";
  // Waiting for the embedded device is enough: if the order is right, the root's line is already
  // in the output by then.
  ASSERT_TRUE(run.WaitForOutput(embedded)) << run.Both();
  ASSERT_EQ(StopSearch(&run), 0) << run.Both();
  const std::string out = run.Out();
  // An event line escapes the quotes within the name with backslashes, while the table line
  // checked further down shows them as they are.
  const std::string root = Event("added", "uuid:70000000-0000-4000-8000-000000000001", "server") +
                           "    \"Simulated \\\"NAS\\\"\"\n";
  ASSERT_THAT(out, HasSubstr(root));
  EXPECT_LT(out.find(root), out.find(embedded));
  EXPECT_THAT(out, HasSubstr("search stopped on Interrupt after "));
  // Checked apart from the start of the same sentence, because the elapsed time between the two
  // varies. The embedded device counts as a device of its own.
  EXPECT_THAT(out, HasSubstr(": 2 devices seen, 2 present\n"));
  EXPECT_THAT(TableLineOf(out, "uuid:70000000-0000-4000-8000-000000000001"),
              ContainsRegex("^present  server    Simulated \"NAS\" +127\\.0\\.1\\.1 +- +0 "
                            "capabilities collected +3 +0$"));
  EXPECT_THAT(TableLineOf(out, "uuid:70000000-0000-4000-8000-000000000002"),
              ContainsRegex("^present  renderer  Embedded renderer  127\\.0\\.1\\.1 +- +0 "
                            "capabilities collected +0 +2$"));
}

// With --json, standard output holds one JSON object a line, one for each callback,
// with the time and its offset; the tool's notes go to standard error.
TEST(ToolSimulatedPeersTest, SearchJsonPrintsOneObjectALinePerCallback) {
  TempDir folder;
  DeviceSimulator simulator({ServerWithEmbeddedRenderer()});
  // The sign in a POSIX TZ value is reversed: "IST-5:30" lies east of Greenwich, so the times must
  // carry the offset +05:30.
  ToolRun run({"search", "--json", "--db", folder.File("devices.db"), "-i", "lo"},
              {{"TZ", "IST-5:30"}});
  ASSERT_TRUE(run.WaitForOutput("\"udn\": \"uuid:70000000-0000-4000-8000-000000000002\""))
      << run.Both();
  ASSERT_EQ(StopSearch(&run), 0) << run.Both();
  // Matches a time such as 2031-02-03T04:05:06.789+05:30: eight characters after "20" for the rest
  // of the date, eight for the clock and three digits of milliseconds.
  const std::string time = "\\{\"time\": \"20[0-9-]{8}T[0-9:]{8}\\.[0-9]{3}\\+05:30\",";
  // Anchored at both ends, so a note or a third object on standard output fails the test, as does
  // the embedded device coming first.
  EXPECT_THAT(run.Out(),
              ContainsRegex("^" + time +
                            "\"event\": \"added\",\"udn\": "
                            "\"uuid:70000000-0000-4000-8000-000000000001\",\"device_type\": 0,"
                            "\"type_text\": \"server\",\"friendly_name\": \"Simulated "
                            "\\\\\"NAS\\\\\"\"\\}\n" +
                            time +
                            "\"event\": \"added\",\"udn\": "
                            "\"uuid:70000000-0000-4000-8000-000000000002\",\"device_type\": 1,"
                            "\"type_text\": \"renderer\",\"friendly_name\": \"Embedded "
                            "renderer\"\\}\n$"));
  EXPECT_THAT(run.Err(), HasSubstr("  search stopped on Interrupt after "));
}

// Records the devices of `simulator` in `db` with a first search.
void Record(const std::string& db, const std::string& udn) {
  // A failed ASSERT only returns from this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ToolRun search({"search", "--db", db, "--interface", "lo"});
  ASSERT_TRUE(search.WaitForOutput("  added    " + udn)) << search.Both();
  ASSERT_EQ(StopSearch(&search), 0) << search.Both();
}

TEST(ToolSimulatedPeersTest, CheckOfAnAnsweringDevicePrintsItsCollectedCapabilities) {
  TempDir folder;
  const std::string db = folder.File("devices.db");
  DeviceSimulator simulator({ServerWithEmbeddedRenderer()});
  const std::string udn = "uuid:70000000-0000-4000-8000-000000000001";
  ASSERT_NO_FATAL_FAILURE(Record(db, udn));

  ToolRun check({"check", udn, "--db", db, "--interface", "lo"});
  // Unlike the searches here, a check ends by itself, so no signal is sent.
  ASSERT_EQ(check.Wait(), 0) << check.Both();
  const std::string out = check.Out();
  // The first search already stored the device, so its answer now counts as an update and not as
  // an arrival.
  EXPECT_THAT(out, HasSubstr(Event("updated", udn, "server")));
  EXPECT_THAT(out, HasSubstr("  checking the connection of " + udn + "\n"));
  EXPECT_THAT(out, HasSubstr(Event("checked", udn, "server")));
  // The leading newline ties the match to the start of a line, which keeps the indented event
  // lines out.
  EXPECT_THAT(out, HasSubstr("\n" + udn +
                             ": connection status 0 capabilities collected; 3 Source and 0 Sink "
                             "capabilities\n"));
  EXPECT_EQ(check.Err(), "");
}

// The device answers, but not with its protocols: the check has an outcome, which
// is a failure code, and the command fails with it.
TEST(ToolSimulatedPeersTest, CheckOfAFailingDevicePrintsTheCodeAndFails) {
  TempDir folder;
  const std::string db = folder.File("devices.db");
  SimulatedDevice server;
  server.udn = "uuid:70000000-0000-4000-8000-000000000009";
  server.friendlyName = "Forbidden";
  server.fault = "http:404";
  DeviceSimulator simulator({server});
  // The device is expected to be added in spite of its fault, so the check starts from a recorded
  // device.
  ASSERT_NO_FATAL_FAILURE(Record(db, server.udn));

  ToolRun check({"check", server.udn, "--db", db, "--interface", "lo"});
  // The exit status is 1, whereas the connection status 4 appears only in the printed text.
  EXPECT_EQ(check.Wait(), 1) << check.Both();
  EXPECT_THAT(check.Out(), HasSubstr(Event("checked", server.udn, "server")));
  EXPECT_THAT(check.Out(), HasSubstr("\n" + server.udn +
                                     ": connection status 4 HTTP 404 not found; 0 Source and 0 "
                                     "Sink capabilities\n"));
}

}  // namespace
