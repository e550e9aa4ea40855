#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "components/controlpoint/NewDeviceGate.h"
#include "tests/controlpoint/CaseName.h"

namespace {

constexpr int64_t kSecond = 1000000;

std::string Udn(int n) { return "uuid:9a7e0000-0000-4000-8000-" + std::to_string(100000 + n); }

class NewDeviceGateTest : public testing::Test {
 protected:
  // 2 a second after a burst of 3; 5 per sender, 8 unconfirmed, 10 in all.
  NewDeviceGateTest() : gate_(NewDeviceGate::Limits{2, 3, 5, 8, 10}) {}

  bool Admit(const std::string& source, int device, int64_t now) {
    bool admitted = gate_.Admit(source, Udn(device), now);
    if (admitted) gate_.Tracked(Udn(device));
    return admitted;
  }

  NewDeviceGate gate_;
};

TEST_F(NewDeviceGateTest, ASenderGetsItsBurstThenItsRate) {
  EXPECT_TRUE(Admit("10.77.0.9", 1, 0));
  EXPECT_TRUE(Admit("10.77.0.9", 2, 0));
  EXPECT_TRUE(Admit("10.77.0.9", 3, 0));
  EXPECT_FALSE(Admit("10.77.0.9", 4, 0));
  EXPECT_FALSE(Admit("10.77.0.9", 5, kSecond / 4));
  EXPECT_TRUE(Admit("10.77.0.9", 4, kSecond / 2));
  EXPECT_FALSE(Admit("10.77.0.9", 5, kSecond / 2));
  // A device taken always passes, and other senders have buckets of their own.
  EXPECT_TRUE(Admit("10.77.0.9", 1, kSecond / 2));
  EXPECT_TRUE(Admit("10.77.0.8", 20, kSecond / 2));
}

// A sender out of tokens is told when its next one comes; one held back by a cap
// or by the search's places is not given a time.
TEST_F(NewDeviceGateTest, ASenderOutOfTokensIsToldWhenItsNextOneComes) {
  for (int device = 1; device <= 3; ++device) ASSERT_TRUE(Admit("10.77.0.9", device, 0));
  int64_t due = 0;
  EXPECT_FALSE(gate_.CanTake("10.77.0.9", kSecond / 4, &due));
  EXPECT_GE(due, kSecond / 2);
  EXPECT_LE(due, kSecond / 2 + 1000);
  EXPECT_TRUE(gate_.CanTake("10.77.0.9", due, &due));

  ASSERT_TRUE(Admit("10.77.0.9", 4, kSecond));
  ASSERT_TRUE(Admit("10.77.0.9", 5, 2 * kSecond));
  EXPECT_FALSE(gate_.CanTake("10.77.0.9", 10 * kSecond, &due));
  EXPECT_EQ(NewDeviceGate::kNever, due);
}

TEST_F(NewDeviceGateTest, SendersAndTheSearchHaveACapOnDevicesTracked) {
  int64_t now = 0;
  for (int device = 1; device <= 5; ++device, now += kSecond) {
    EXPECT_TRUE(Admit("10.77.0.9", device, now)) << device;
  }
  EXPECT_FALSE(Admit("10.77.0.9", 6, now += 10 * kSecond));
  for (int device = 11; device <= 13; ++device) EXPECT_TRUE(Admit("10.77.0.8", device, now));
  EXPECT_FALSE(Admit("10.77.0.7", 21, now));
  EXPECT_FALSE(gate_.HasPlace());
  EXPECT_EQ(8u, gate_.Count());
  // A device that goes makes room for its sender.
  gate_.Gone(Udn(1));
  EXPECT_TRUE(Admit("10.77.0.9", 6, now));
  EXPECT_FALSE(Admit("10.77.0.7", 21, now));
}

// The search's bound of unconfirmed devices is one of places: a device confirmed
// gives its place to the next, and only the bound of all devices counts it then.
TEST_F(NewDeviceGateTest, AConfirmedDeviceGivesItsPlaceUpToTheNext) {
  int64_t now = 0;
  for (int device = 1; device <= 8; ++device, now += kSecond) {
    ASSERT_TRUE(Admit("10.77.1." + std::to_string(device), device, now));
  }
  EXPECT_EQ(8u, gate_.Unconfirmed());
  EXPECT_FALSE(Admit("10.77.1.9", 9, now));
  gate_.Confirmed(Udn(1));
  gate_.Confirmed(Udn(2));
  EXPECT_EQ(6u, gate_.Unconfirmed());
  EXPECT_TRUE(Admit("10.77.1.9", 9, now));
  EXPECT_TRUE(Admit("10.77.1.10", 10, now));
  // Ten in all.
  gate_.Confirmed(Udn(9));
  EXPECT_FALSE(Admit("10.77.1.11", 11, now));
  EXPECT_EQ(10u, gate_.Count());
}

struct FailureCase {
  const char* what;
  bool confirmedFirst;
  bool anotherTry;
  int othersRetrying;  // devices of other senders waiting for another try
  bool kept;
  size_t unconfirmedAfter;
  size_t retryingAfter;
};

void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.what; }

class GateFailureTest : public NewDeviceGateTest,
                        public testing::WithParamInterface<FailureCase> {};

// What a failed try does to the device: it waits for its next try apart from the
// unconfirmed (while as many as the unconfirmed bound wait), or it is forgotten and
// its sender's place freed; a device confirmed meanwhile stays.
TEST_P(GateFailureTest, ADeviceWhoseTryFailedWaitsApartOrIsForgotten) {
  const FailureCase& failure = GetParam();
  int64_t now = 0;
  for (int other = 0; other < failure.othersRetrying; ++other, now += kSecond) {
    ASSERT_TRUE(Admit("10.77.2." + std::to_string(other), 100 + other, now));
    ASSERT_TRUE(gate_.Failed(Udn(100 + other), true));
  }
  ASSERT_TRUE(Admit("10.77.0.9", 1, now));
  if (failure.confirmedFirst) gate_.Confirmed(Udn(1));
  EXPECT_EQ(failure.kept, gate_.Failed(Udn(1), failure.anotherTry));
  EXPECT_EQ(failure.kept, gate_.Knows(Udn(1)));
  EXPECT_EQ(failure.unconfirmedAfter, gate_.Unconfirmed());
  EXPECT_EQ(failure.retryingAfter, gate_.Retrying());
  EXPECT_EQ(!failure.confirmedFirst, gate_.IsDoubtful("10.77.0.9"));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GateFailureTest,
    testing::Values(FailureCase{"another try due", false, true, 0, true, 0, 1},
                    FailureCase{"last try", false, false, 0, false, 0, 0},
                    FailureCase{"retrying at their bound", false, true, 8, false, 0, 8},
                    FailureCase{"confirmed elsewhere", true, false, 0, true, 0, 0}),
    CaseName());

// A sender whose device failed is doubtful until one of its devices is confirmed.
TEST_F(NewDeviceGateTest, ASenderIsDoubtfulFromAFailureToAConfirmation) {
  ASSERT_TRUE(Admit("10.77.0.9", 1, 0));
  ASSERT_TRUE(Admit("10.77.0.9", 2, 0));
  EXPECT_FALSE(gate_.IsDoubtful("10.77.0.9"));
  EXPECT_FALSE(gate_.Failed(Udn(1), false));
  EXPECT_TRUE(gate_.IsDoubtful("10.77.0.9"));
  gate_.Confirmed(Udn(2));
  EXPECT_FALSE(gate_.IsDoubtful("10.77.0.9"));
}

TEST_F(NewDeviceGateTest, ADeviceNeverTrackedIsForgottenAndOneTrackedUntakenCounts) {
  ASSERT_TRUE(gate_.Admit("10.77.0.9", Udn(1), 0));
  EXPECT_EQ(1u, gate_.Count());
  // Its sender's next new device, after the grace, finds it forgotten.
  ASSERT_TRUE(gate_.Admit("10.77.0.9", Udn(2), 10 * kSecond));
  EXPECT_EQ(1u, gate_.Count());
  // A device GSSDP reports again (it moved) is counted though the gate did not take it.
  gate_.Tracked(Udn(30));
  EXPECT_EQ(2u, gate_.Count());
  EXPECT_EQ(2u, gate_.Unconfirmed());
  gate_.Clear();
  EXPECT_EQ(0u, gate_.Count());
  EXPECT_EQ(0u, gate_.Unconfirmed());
}

}  // namespace
