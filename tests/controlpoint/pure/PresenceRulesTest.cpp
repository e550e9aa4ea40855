/*
 * Drives PresenceRules through a clock made of plain numbers and checks when a silent device is
 * due for a check and what the check's result means. Stories are lists of timed steps; each step
 * becomes one call on the rules, and the steps that start or finish a check also compare the
 * answer. Separate tests cover many devices sharing the limit on running checks, the order in
 * which devices become due, and the comparison of a sender's address with the one noted for a
 * device. Time passes only through the arguments, so a window closes or a silence counts only when
 * a step says so.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "components/controlpoint/PresenceRules.h"
#include "tests/controlpoint/CaseName.h"

namespace {

using Outcome = PresenceRules::CheckOutcome;

constexpr const char* kUdn = "uuid:9e000000-0000-4000-8000-000000000001";

// Seconds as the rules' microseconds.
int64_t At(double seconds) { return static_cast<int64_t>(seconds * 1000 * 1000); }

// With these values a search sent at 10 s has its answer window end at 16 s, a device may be
// silent for 60 s, and four checks may run at once.
PresenceRules::Timing Timing() {
  PresenceRules::Timing timing;
  timing.answerWindow = At(6);
  timing.silentLimit = At(60);
  timing.checksInFlight = 4;
  return timing;
}

enum class Kind {
  kTrack,
  kHeard,
  kSearch,
  kClose,
  kSilence,
  kSuspect,
  kNext,
  kDone,
  kForget,
  kDrop
};

struct Step {
  Kind kind;
  // In seconds. Suspect, Forget and Drop steps leave it at 0, since their calls take no time.
  double at = 0;
  // kNext: whether a check of the device starts; kDone: whether the device is gone.
  bool expected = false;
  // Read by kDone alone.
  Outcome outcome = Outcome::Answered;
};

Step Track(double at) { return {Kind::kTrack, at}; }
Step Heard(double at) { return {Kind::kHeard, at}; }
Step Search(double at) { return {Kind::kSearch, at}; }
Step Close(double at) { return {Kind::kClose, at}; }
Step Silence(double at) { return {Kind::kSilence, at}; }
Step Suspect() { return {Kind::kSuspect}; }
Step Checks(double at, bool starts) { return {Kind::kNext, at, starts}; }
Step Answered(double at) { return {Kind::kDone, at, false, Outcome::Answered}; }
Step Unreachable(double at, bool gone) { return {Kind::kDone, at, gone, Outcome::Unreachable}; }
Step Forget() { return {Kind::kForget}; }
Step Drop() { return {Kind::kDrop}; }

// A device missed two searches, at 10 and 20 s.
std::vector<Step> MissedTwo(std::vector<Step> then) {
  // No Heard falls between the searches and the ends of their windows, 10 + 6 = 16 and 20 + 6 =
  // 26, so a check is due at 26 unless `then` begins with something that prevents it.
  std::vector<Step> steps = {Track(0), Search(10), Close(16), Search(20), Close(26)};
  steps.insert(steps.end(), then.begin(), then.end());
  return steps;
}

struct RuleCase {
  const char* what;
  std::vector<Step> steps;
};

class PresenceStory : public testing::TestWithParam<RuleCase> {};

TEST_P(PresenceStory, ChecksOnlyWhatTheRulesSay) {
  const RuleCase& story = GetParam();
  PresenceRules rules(Timing());
  int index = 0;
  for (const Step& step : story.steps) {
    const int64_t at = At(step.at);
    std::string udn;
    switch (step.kind) {
      case Kind::kTrack:
        rules.Track(kUdn, at);
        break;
      case Kind::kHeard:
        rules.Heard(kUdn, at);
        break;
      case Kind::kSearch:
        rules.SearchSent(at);
        break;
      case Kind::kClose:
        rules.CloseWindows(at);
        break;
      case Kind::kSilence:
        rules.CheckSilence(at);
        break;
      case Kind::kSuspect:
        rules.Suspect(kUdn);
        break;
      case Kind::kNext:
        // A true answer does more than report: it starts the check, which then counts as running
        // until CheckDone, CheckDropped or Forget. That is why a story with a started check goes
        // on to end it.
        EXPECT_EQ(step.expected, rules.NextCheck(at, &udn)) << story.what << ", step " << index;
        if (step.expected) {
          EXPECT_EQ(kUdn, udn) << story.what << ", step " << index;
        }
        break;
      case Kind::kDone:
        // CheckDone answers whether the device is to be taken as gone. Unreachable alone is not
        // enough: for a check started at 26, a Heard at 27 or a Forget turns the Unreachable at 29
        // into false.
        EXPECT_EQ(step.expected, rules.CheckDone(kUdn, step.outcome, at))
            << story.what << ", step " << index;
        break;
      case Kind::kForget:
        rules.Forget(kUdn);
        break;
      case Kind::kDrop:
        rules.CheckDropped(kUdn);
        break;
    }
    ++index;
  }
  std::string other;
  // Time alone makes nothing due, as no window is closed and no silence checked before this call.
  // A true here means the story left a device waiting that its steps did not account for.
  EXPECT_FALSE(rules.NextCheck(At(1000), &other)) << story.what << ": " << other << " left due";
}

// An answered check wipes the misses, so one more missed search is not enough, while a dropped
// check keeps them and the next miss at 36 makes the device due again. Silence counts from the
// later of the last sign of the device and the last search: tracked at 0 and searched at 5, it is
// due at 65 and not at 64.9. A search sent before the device was tracked is no miss.
INSTANTIATE_TEST_SUITE_P(
    Rules, PresenceStory,
    testing::Values(
        RuleCase{"heard after each search",
                 {Track(0), Search(10), Heard(12), Close(16), Search(20), Heard(21), Close(26),
                  Checks(26, false)}},
        RuleCase{"missed one", {Track(0), Search(10), Close(16), Checks(16, false)}},
        RuleCase{"missed two", MissedTwo({Checks(26, true), Answered(26.1)})},
        RuleCase{"missed two but not in a row",
                 {Track(0), Search(10), Close(16), Search(20), Heard(22), Close(26), Search(30),
                  Close(36), Checks(36, false)}},
        RuleCase{"an answer late in its window still counts",
                 {Track(0), Search(10), Close(16), Search(20), Heard(25.9), Close(26),
                  Checks(26, false)}},
        RuleCase{"a window closes no earlier than its end",
                 {Track(0), Search(10), Close(16), Search(20), Close(25.9), Checks(25.9, false),
                  Close(26), Checks(26, true), Answered(26.1)}},
        RuleCase{"tracked after the search was sent",
                 {Search(10), Track(11), Close(16), Search(20), Close(26), Checks(26, false)}},
        RuleCase{"heard before its check started", MissedTwo({Heard(26.5), Checks(27, false)})},
        RuleCase{"check answered", MissedTwo({Checks(26, true), Answered(26.2), Search(30),
                                              Close(36), Checks(36, false)})},
        RuleCase{"check answered then missed two again",
                 MissedTwo({Checks(26, true), Answered(26.2), Search(30), Close(36), Search(40),
                            Close(46), Checks(46, true), Answered(46.1)})},
        RuleCase{"check refused", MissedTwo({Checks(26, true), Unreachable(26.01, true)})},
        RuleCase{"check timed out", MissedTwo({Checks(26, true), Unreachable(29, true)})},
        RuleCase{"device back while its check ran",
                 MissedTwo({Checks(26, true), Heard(27), Unreachable(29, false), Search(30),
                            Close(36), Checks(36, false)})},
        RuleCase{"device back after it was gone",
                 MissedTwo({Checks(26, true), Unreachable(26.1, true), Forget(), Track(40),
                            Search(50), Close(56), Checks(56, false), Search(60), Close(66),
                            Checks(66, true), Answered(66.1)})},
        RuleCase{"one check of a device at a time",
                 MissedTwo({Checks(26, true), Search(30), Close(36), Suspect(), Checks(36, false),
                            Answered(37)})},
        RuleCase{"forgotten while its check ran",
                 MissedTwo({Checks(26, true), Forget(), Unreachable(29, false)})},
        RuleCase{"a dropped check is due again at the next miss",
                 MissedTwo({Checks(26, true), Drop(), Checks(26, false), Search(30), Close(36),
                            Checks(36, true), Answered(36.1)})},
        RuleCase{"silent while no search went out",
                 {Track(0), Silence(59.9), Checks(59.9, false), Silence(60), Checks(60, true),
                  Answered(60.1), Silence(100), Checks(100, false)}},
        RuleCase{"silent but searched within the limit",
                 {Track(0), Search(30), Close(36), Silence(61), Checks(61, false)}},
        RuleCase{"silent and searched long ago",
                 {Track(0), Search(5), Close(11), Silence(64.9), Checks(64.9, false), Silence(65),
                  Checks(65, true), Answered(65.1)}},
        RuleCase{"a byebye from another address",
                 {Track(0), Suspect(), Checks(1, true), Answered(1.1)}},
        RuleCase{"a device not tracked is never checked",
                 {Heard(1), Suspect(), Search(10), Close(16), Search(20), Close(26), Silence(100),
                  Checks(100, false)}}),
    CaseName());

// Pads the number to the twelve digits of a UUID's last group, so 42 ends in 000000000042. An int
// prints as at most 11 characters, so the subtraction cannot wrap.
std::string UdnOf(int number) {
  std::string digits = std::to_string(number);
  return "uuid:9e000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

// A thousand devices that all missed two searches at once are checked a few at a
// time, each once.
TEST(PresenceRulesTest, ChecksOfManyDevicesRunAFewAtATime) {
  PresenceRules rules(Timing());
  constexpr int kDevices = 1000;
  for (int i = 0; i < kDevices; ++i) rules.Track(UdnOf(i), 0);
  rules.SearchSent(At(10));
  rules.CloseWindows(At(16));
  rules.SearchSent(At(20));
  rules.CloseWindows(At(26));
  std::vector<std::string> order;
  std::vector<std::string> running;
  std::string udn;
  // Each pass fills the running checks up to the limit and then finishes the oldest. The first
  // pass starts four and later ones start one each, so order grows 4, 5, 6 and so on to 1000.
  for (bool first = true; order.size() < kDevices; first = false) {
    while (rules.NextCheck(At(26), &udn)) {
      order.push_back(udn);
      running.push_back(udn);
    }
    // This must be an ASSERT: if NextCheck stopped giving out devices early, order would no longer
    // grow and the loop would not end.
    ASSERT_EQ(Timing().checksInFlight, running.size()) << "after " << order.size();
    ASSERT_EQ(running.size(), rules.ChecksRunning());
    // A further search while the first ones run makes none of them due twice.
    if (first) {
      // This is a third miss for the four running devices and the 996 waiting ones alike. Its
      // window ends at 26 + 6 = 32, before the first check is reported done at 33.
      rules.SearchSent(At(26));
      rules.CloseWindows(At(32));
    }
    EXPECT_FALSE(rules.CheckDone(running.front(), Outcome::Answered, At(33)));
    running.erase(running.begin());
  }
  // Three checks are still running, one below the limit, so false means that no device is due and
  // not that there is no room.
  EXPECT_FALSE(rules.NextCheck(At(34), &udn));
  std::set<std::string> distinct(order.begin(), order.end());
  // Order holds 1000 entries when the loop ends, so 1000 distinct names prove that no device was
  // checked twice.
  EXPECT_EQ(static_cast<size_t>(kDevices), distinct.size());
}

TEST(PresenceRulesTest, DevicesAreCheckedInTheOrderTheyBecameDue) {
  PresenceRules rules(Timing());
  for (int i = 0; i < 6; ++i) rules.Track(UdnOf(i), 0);
  // Suspect makes a tracked device due at once, without a missed search. The numbers are out of
  // order so that a queue sorted by name would fail.
  for (int i : {5, 1, 3, 0, 4}) rules.Suspect(UdnOf(i));
  // Hearing from device 3 takes it out of the queue, and device 2 then joins at the end, which
  // leaves 5, 1, 0, 4, 2.
  rules.Heard(UdnOf(3), At(1));
  rules.Suspect(UdnOf(2));
  std::vector<std::string> order;
  std::string udn;
  while (rules.NextCheck(At(2), &udn)) order.push_back(udn);
  // Four checks fill the limit, so device 2 is still waiting although it is due.
  EXPECT_EQ(std::vector<std::string>({UdnOf(5), UdnOf(1), UdnOf(0), UdnOf(4)}), order);
  // Finishing one check frees the place that device 2 takes next.
  rules.CheckDone(UdnOf(5), Outcome::Answered, At(3));
  ASSERT_TRUE(rules.NextCheck(At(3), &udn));
  EXPECT_EQ(UdnOf(2), udn);
}

struct AddressCase {
  const char* what;
  const char* noted;
  const char* sender;
  bool own;
};

class OwnAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(OwnAddress, IsTheOneTheDeviceWasHeardFrom) {
  const AddressCase& entry = GetParam();
  PresenceRules rules(Timing());
  rules.Track(kUdn, 0);
  rules.NoteAddress(kUdn, entry.noted);
  EXPECT_EQ(entry.own, rules.IsOwnAddress(kUdn, entry.sender)) << entry.what;
  // This device was never tracked, so even the address noted for kUdn must not count as its own.
  EXPECT_FALSE(rules.IsOwnAddress("uuid:another", entry.sender)) << entry.what;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OwnAddress,
    testing::Values(AddressCase{"the same IPv4 address", "10.77.0.5", "10.77.0.5", true},
                    AddressCase{"another IPv4 address", "10.77.0.5", "10.77.0.6", false},
                    AddressCase{"a prefix of it", "10.77.0.5", "10.77.0.50", false},
                    AddressCase{"an IPv6 URL host", "[FE80::1%25tv0]", "fe80::1", true},
                    AddressCase{"a zone on the sender", "fe80::1", "fe80::1%tv0", true},
                    AddressCase{"another IPv6 address", "fe80::1", "fe80::2", false},
                    AddressCase{"nothing noted", "", "", false}),
    CaseName());

}  // namespace
