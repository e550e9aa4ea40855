/*
 * Checks the record that keeps a device from being loaded again for a while after a failed load. A
 * failure is noted under client, device and location, and a later question with the same three is
 * answered by its age.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/controlpoint/FailedLoads.h"

namespace {

constexpr int64_t kRest = FailedLoads::kRestMicroseconds;

TEST(FailedLoadsTest, ADeviceIsKeptAwayOnItsClientForItsRestAtTheSameLocation) {
  const int lan = 0;
  // Equal in value to the other client on purpose: clients are told apart by address.
  const int loopback = 0;
  FailedLoads failed(8);
  failed.Note(&lan, "uuid:a", "http://10.77.0.9/d.xml", 0);
  EXPECT_TRUE(failed.Holds(&lan, "uuid:a", "http://10.77.0.9/d.xml", kRest - 1));
  EXPECT_FALSE(failed.Holds(&loopback, "uuid:a", "http://10.77.0.9/d.xml", 1));
  EXPECT_FALSE(failed.Holds(&lan, "uuid:b", "http://10.77.0.9/d.xml", 1));
  // The rest is over at exactly kRest, and asking then also drops the entry, hence the count of 0.
  EXPECT_FALSE(failed.Holds(&lan, "uuid:a", "http://10.77.0.9/d.xml", kRest));
  EXPECT_EQ(0u, failed.Count());
}

// A device heard at another location moved: it is taken again at once.
TEST(FailedLoadsTest, ADeviceThatMovedIsLetGo) {
  const int lan = 0;
  FailedLoads failed(8);
  failed.Note(&lan, "uuid:a", "http://10.77.0.9/d.xml", 0);
  EXPECT_FALSE(failed.Holds(&lan, "uuid:a", "http://10.77.0.10/d.xml", 1));
  // The question with the new location already removed the entry, so the old location is free too.
  EXPECT_FALSE(failed.Holds(&lan, "uuid:a", "http://10.77.0.9/d.xml", 2));
}

// However many devices fail, it holds its capacity, the latest failures.
TEST(FailedLoadsTest, ItHoldsTheLatestFailuresUpToItsCapacity) {
  const int lan = 0;
  FailedLoads failed(8);
  for (int n = 0; n < 1000; ++n) failed.Note(&lan, "uuid:" + std::to_string(n), "http://x/", n);
  EXPECT_EQ(8u, failed.Count());
  EXPECT_TRUE(failed.Holds(&lan, "uuid:999", "http://x/", 1000));
  // With a capacity of 8, failures 992 to 999 remain.
  EXPECT_FALSE(failed.Holds(&lan, "uuid:991", "http://x/", 1000));
  failed.ForgetClient(&lan);
  EXPECT_EQ(0u, failed.Count());
}

}  // namespace
