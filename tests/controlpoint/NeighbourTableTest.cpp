/*
 * Tests finding the MAC address for an IP address in the kernel's neighbour table. The parsing is
 * checked against a fixed text in the layout of /proc/net/arp, including entries without a usable
 * address and tables cut short. A last test changes the live table with ip(8) and looks the
 * address up after every change.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "components/controlpoint/NeighbourTable.h"
#include "tests/controlpoint/CaseName.h"

namespace {

const char kTable[] =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "10.77.0.10       0x1         0x2         02:00:0a:4d:00:0a     *        tv0\n"
    "10.77.0.1        0x1         0x2         02:00:0a:4d:00:01     *        tv0\n"
    "10.77.0.3        0x1         0x0         00:00:00:00:00:00     *        tv0\n"
    "10.77.0.4        0x1         0x6         02:00:0a:4d:00:04     *        tv0\n"
    "10.77.0.5        0x1         0x2         00:00:00:00:00:00     *        tv0\n";

struct LookupCase {
  const char* what;
  const char* ip;
  const char* mac;
};

class NeighbourTableLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(NeighbourTableLookup, FindsCompleteEntriesOnly) {
  EXPECT_EQ(GetParam().mac, NeighbourTable::FindMac(kTable, GetParam().ip)) << GetParam().ip;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, NeighbourTableLookup,
    testing::Values(LookupCase{"prefix of another", "10.77.0.1", "02:00:0a:4d:00:01"},
                    LookupCase{"complete", "10.77.0.10", "02:00:0a:4d:00:0a"},
                    LookupCase{"incomplete", "10.77.0.3", ""},
                    LookupCase{"permanent", "10.77.0.4", "02:00:0a:4d:00:04"},
                    LookupCase{"no address yet", "10.77.0.5", ""},
                    LookupCase{"absent", "10.77.0.9", ""}, LookupCase{"empty ip", "", ""}),
    CaseName());

TEST(NeighbourTableTest, ToleratesAnEmptyOrTruncatedTable) {
  EXPECT_EQ("", NeighbourTable::FindMac("", "10.77.0.1"));
  // The row matches the address but ends before its flags and MAC, so the result is empty.
  EXPECT_EQ("", NeighbourTable::FindMac("IP address HW type\n10.77.0.1 0x1", "10.77.0.1"));
}

// In the namespace's own table: an entry added, changed and removed is seen at the
// next lookup, however many lookups came between.
TEST(NeighbourTableTest, LookupsFollowTheChangesOfTheKernelTable) {
  const std::string ip = "10.77.9.9";
  auto neigh = [&](const std::string& arguments) {
    return system(("ip neigh " + arguments + " " + ip + " dev tv0 2>/dev/null").c_str());
  };
  // The test needs an address without an entry at the start, or the add below would fail.
  EXPECT_EQ("", NeighbourTable::LookupMac(ip));
  struct Step {
    std::string command;
    std::string mac;
  };
  const Step steps[] = {{"add lladdr 02:00:0a:4d:09:09 nud permanent", "02:00:0a:4d:09:09"},
                        {"replace lladdr 02:00:0a:4d:09:0a nud permanent", "02:00:0a:4d:09:0a"},
                        {"del", ""}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    // system() returns 0 when the command succeeded; stopping here keeps the lookups from being
    // judged against a change that never happened.
    ASSERT_EQ(0, neigh(step.command));
    for (int lookup = 0; lookup < 3; ++lookup) EXPECT_EQ(step.mac, NeighbourTable::LookupMac(ip));
    EXPECT_EQ("", NeighbourTable::LookupMac("10.77.9.8"));
  }
}

}  // namespace
