// The whole library against devices whose descriptions have the two mistakes real
// firmware commonly makes (the fixtures of tests/fixtures/descriptions, served as
// they stand by the simulator): each device is recorded as it meant itself, its
// texts stored as they stand, its capabilities collected.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/Peers.h"

namespace {

struct FixtureCase {
  const char* what;
  const char* file;
  const char* udn;
  const char* friendlyName;
};

void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.what; }

class DescriptionMistakesTest : public LibrarySearch,
                                public testing::WithParamInterface<FixtureCase> {};

TEST_P(DescriptionMistakesTest, TheDeviceIsRecordedAsItMeantItself) {
  const FixtureCase& fixture = GetParam();
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = fixture.udn;
  server.source = "http-get:*:audio/mpeg:*";
  server.description =
      std::string("file:") + TEVDS_SOURCE_DIR + "/tests/fixtures/descriptions/" + fixture.file;
  DeviceSimulator simulator({server});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(fixture.udn)));
  EXPECT_EQ(fixture.friendlyName, ServerCell(database_, fixture.udn, "friendly_name").value_or(""));
  EXPECT_EQ("0", ServerCell(database_, fixture.udn, "connection_status").value_or(""));
  EXPECT_EQ(std::vector<std::string>{"1|0|http-get:*:audio/mpeg:*"},
            CapabilityRows(database_, fixture.udn));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DescriptionMistakesTest,
    testing::Values(FixtureCase{"BareAmpersands", "bare-ampersands.xml",
                                "uuid:a3d10000-0000-4000-8000-000000003700", "R&N:DGND3700"},
                    FixtureCase{"ContentAfterTheRoot", "content-after-root.xml",
                                "uuid:a3d10000-0000-4000-8000-000000000404",
                                "Living Room Storage"}),
    [](const testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.what); });

}  // namespace
