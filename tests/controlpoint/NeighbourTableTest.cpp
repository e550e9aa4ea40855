#include <gtest/gtest.h>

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
  EXPECT_EQ("", NeighbourTable::FindMac("IP address HW type\n10.77.0.1 0x1", "10.77.0.1"));
}

}  // namespace
