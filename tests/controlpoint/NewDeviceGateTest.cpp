#include <gtest/gtest.h>

#include <string>

#include "components/controlpoint/NewDeviceGate.h"

namespace {

constexpr int64_t kSecond = 1000000;

std::string Udn(int n) { return "uuid:9a7e0000-0000-4000-8000-" + std::to_string(100000 + n); }

class NewDeviceGateTest : public testing::Test {
 protected:
  // 2 a second after a burst of 3; 5 per sender, 8 in all.
  NewDeviceGateTest() : gate_(NewDeviceGate::Limits{2, 3, 5, 8}) {}

  bool Admit(const std::string& source, int device, int64_t now) {
    bool first = false;
    bool admitted = gate_.Admit(source, Udn(device), now, &first);
    if (first) ++refusalsLogged_;
    if (admitted) gate_.Tracked(Udn(device));
    return admitted;
  }

  NewDeviceGate gate_;
  int refusalsLogged_ = 0;
};

TEST_F(NewDeviceGateTest, ASenderGetsItsBurstThenItsRate) {
  EXPECT_TRUE(Admit("10.77.0.9", 1, 0));
  EXPECT_TRUE(Admit("10.77.0.9", 2, 0));
  EXPECT_TRUE(Admit("10.77.0.9", 3, 0));
  EXPECT_FALSE(Admit("10.77.0.9", 4, 0));
  EXPECT_FALSE(Admit("10.77.0.9", 5, kSecond / 4));
  EXPECT_TRUE(Admit("10.77.0.9", 4, kSecond / 2));
  EXPECT_FALSE(Admit("10.77.0.9", 5, kSecond / 2));
  // One refusal logged for the run of refusals, and another after a device was taken.
  EXPECT_EQ(2, refusalsLogged_);
  // A device taken always passes, and other senders have buckets of their own.
  EXPECT_TRUE(Admit("10.77.0.9", 1, kSecond / 2));
  EXPECT_TRUE(Admit("10.77.0.8", 20, kSecond / 2));
}

TEST_F(NewDeviceGateTest, SendersAndTheSearchHaveACapOnDevicesTracked) {
  int64_t now = 0;
  for (int device = 1; device <= 5; ++device, now += kSecond) {
    EXPECT_TRUE(Admit("10.77.0.9", device, now)) << device;
  }
  EXPECT_FALSE(Admit("10.77.0.9", 6, now += 10 * kSecond));
  for (int device = 11; device <= 13; ++device) EXPECT_TRUE(Admit("10.77.0.8", device, now));
  EXPECT_FALSE(Admit("10.77.0.7", 21, now));
  EXPECT_EQ(8u, gate_.Count());
  // A device that goes makes room for its sender.
  gate_.Gone(Udn(1));
  EXPECT_TRUE(Admit("10.77.0.9", 6, now));
  EXPECT_FALSE(Admit("10.77.0.7", 21, now));
}

TEST_F(NewDeviceGateTest, ADeviceNeverTrackedIsForgottenAndOneTrackedUntakenCounts) {
  bool first = false;
  ASSERT_TRUE(gate_.Admit("10.77.0.9", Udn(1), 0, &first));
  EXPECT_EQ(1u, gate_.Count());
  // Its sender's next new device, after the grace, finds it forgotten.
  ASSERT_TRUE(gate_.Admit("10.77.0.9", Udn(2), 10 * kSecond, &first));
  EXPECT_EQ(1u, gate_.Count());
  // A device GSSDP reports again (it moved) is counted though the gate did not take it.
  gate_.Tracked(Udn(30));
  EXPECT_EQ(2u, gate_.Count());
  gate_.Clear();
  EXPECT_EQ(0u, gate_.Count());
}

}  // namespace
