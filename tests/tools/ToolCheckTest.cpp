// tevds check when there is nothing to check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/fixtures/TestDatabase.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;

namespace {

TEST(ToolCheckTest, ADeviceThatIsNotRecordedIsNotChecked) {
  TestDatabase database;
  ToolRun run({"check", "uuid:unknown", "--db", database.Path()});
  EXPECT_EQ(run.Wait(), 1) << run.Both();
  EXPECT_EQ(run.Err(), "tevds: no device uuid:unknown is recorded in " + database.Path() +
                           " ('tevds list' shows the recorded devices)\n");
  EXPECT_EQ(run.Out(), "");
}

// The library checks present devices only; one that does not answer the search
// is reported as such, and its row is left as it was.
TEST(ToolCheckTest, ARecordedDeviceThatDoesNotAnswerIsNotChecked) {
  TestDatabase database;
  database.Exec(
      "INSERT INTO server_tbl (uuid, description_uri, status, connection_status, last_update)"
      " VALUES ('uuid:gone', 'http://10.77.0.2:1/d.xml', 1, 0, '2026-01-01 00:00:00')");
  ToolRun run({"check", "uuid:gone", "--db", database.Path(), "--seconds", "1"});
  EXPECT_EQ(run.Wait(), 1) << run.Both();
  EXPECT_THAT(run.Out(), HasSubstr("waiting up to 1 s for uuid:gone to answer the search\n"));
  EXPECT_EQ(run.Err(),
            "tevds: uuid:gone did not answer the search within 1 s: it is not present, so it "
            "was not checked\n");
  EXPECT_EQ(database.Value("SELECT connection_status || ' ' || last_update FROM server_tbl"),
            "0 2026-01-01 00:00:00");
}

}  // namespace
