#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "components/controlpoint/WaitingDevices.h"
#include "tests/controlpoint/CaseName.h"

namespace {

WaitingDevices::Message Alive(const std::string& location, const void* client = nullptr) {
  WaitingDevices::Message message;
  message.client = client;
  message.from = "10.77.0.9";
  message.port = 1900;
  message.type = 2;
  message.headers = {{"NT", "upnp:rootdevice"}, {"NTS", "ssdp:alive"}, {"Location", location}};
  return message;
}

class WaitingDevicesTest : public testing::Test {
 protected:
  // 3 per sender, 5 in all.
  WaitingDevicesTest() : waiting_(3, 5) {}

  WaitingDevices::Kept Keep(const std::string& source, const std::string& udn,
                            bool doubtful = false) {
    return waiting_.Keep(source, udn, Alive("http://" + source + "/" + udn), doubtful);
  }

  // The UDNs handed out, all senders allowed, in turn.
  std::vector<std::string> TakeAll(const std::set<std::string>& doubtful = {}) {
    std::vector<std::string> taken;
    WaitingDevices::Device device;
    while (waiting_.Next([](const std::string&) { return true; },
                         [&](const std::string& source) { return doubtful.count(source) != 0; },
                         &device)) {
      taken.push_back(device.key);
    }
    return taken;
  }

  WaitingDevices waiting_;
};

// Each sender's devices oldest first, the senders in turn; a later message of a
// waiting device replaces its earlier one and keeps its place.
TEST_F(WaitingDevicesTest, DevicesAreHandedOutInTurnBetweenTheirSenders) {
  EXPECT_EQ(WaitingDevices::Kept::kNew, Keep("a", "a1"));
  EXPECT_EQ(WaitingDevices::Kept::kNew, Keep("a", "a2"));
  EXPECT_EQ(WaitingDevices::Kept::kNew, Keep("b", "b1"));
  EXPECT_EQ(WaitingDevices::Kept::kReplaced,
            waiting_.Keep("a", "a1", Alive("http://a/moved"), false));
  WaitingDevices::Device first;
  ASSERT_TRUE(waiting_.Next([](const std::string&) { return true; },
                            [](const std::string&) { return false; }, &first));
  EXPECT_EQ("a1", first.key);
  EXPECT_EQ("a", first.source);
  EXPECT_EQ("http://a/moved", first.message.headers.back().second);
  EXPECT_EQ((std::vector<std::string>{"b1", "a2"}), TakeAll());
  EXPECT_TRUE(waiting_.Empty());
}

// A sender that may not take a device now keeps its devices and its turn; the
// others are served meanwhile.
TEST_F(WaitingDevicesTest, ASenderThatMayNotTakeIsPassedOver) {
  Keep("a", "a1");
  Keep("b", "b1");
  WaitingDevices::Device device;
  std::vector<std::string> asked;
  auto onlyB = [&asked](const std::string& source) {
    asked.push_back(source);
    return source == "b";
  };
  auto never = [](const std::string&) { return false; };
  ASSERT_TRUE(waiting_.Next(onlyB, never, &device));
  EXPECT_EQ("b1", device.key);
  asked.clear();
  EXPECT_FALSE(waiting_.Next(onlyB, never, &device));
  EXPECT_EQ(std::vector<std::string>{"a"}, asked);
  EXPECT_EQ(1u, waiting_.Count());
}

// Senders whose devices failed are served after the others, however long they wait.
TEST_F(WaitingDevicesTest, DoubtfulSendersComeAfterTheOthers) {
  Keep("made-up-1", "m1", true);
  Keep("made-up-2", "m2", true);
  Keep("real", "r1");
  EXPECT_EQ((std::vector<std::string>{"r1", "m1", "m2"}), TakeAll());
}

// A sender that joined the turns before any of its devices failed, and has failed
// since, waits behind a newcomer when its turn comes: the made-up senders of a
// flood, each heard before its first fetch failed, stood in front of a real device
// that came later, and it waited for every one of them to fail.
TEST_F(WaitingDevicesTest, ASenderFoundDoubtfulSinceItJoinedComesAfterTheOthers) {
  Keep("made-up-1", "m1");
  Keep("made-up-2", "m2");
  Keep("real", "r1");
  EXPECT_EQ((std::vector<std::string>{"r1", "m1", "m2"}), TakeAll({"made-up-1", "made-up-2"}));
}

struct BoundCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> kept;  // source, udn, in order
  std::string source;                                     // the newcomer
  WaitingDevices::Kept expected;
  std::vector<std::string> after;  // what waits then, as TakeAll hands it out
};

void PrintTo(const BoundCase& bound, std::ostream* out) { *out << bound.what; }

class WaitingBoundTest : public WaitingDevicesTest,
                         public testing::WithParamInterface<BoundCase> {};

// At its bounds the room keeps the senders even: a newcomer takes the place of the
// oldest device of the sender with the most waiting, while that one has more than
// the newcomer's own; a sender never has more than its share.
TEST_P(WaitingBoundTest, AtItsBoundsTheRoomIsSharedBetweenSenders) {
  const BoundCase& bound = GetParam();
  for (const auto& [source, udn] : bound.kept)
    ASSERT_EQ(WaitingDevices::Kept::kNew, Keep(source, udn));
  EXPECT_EQ(bound.expected, Keep(bound.source, "new"));
  EXPECT_EQ(bound.after, TakeAll());
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WaitingBoundTest,
    testing::Values(BoundCase{"sender at its share",
                              {{"a", "a1"}, {"a", "a2"}, {"a", "a3"}},
                              "a",
                              WaitingDevices::Kept::kNotKept,
                              {"a1", "a2", "a3"}},
                    BoundCase{"full room, a sender with more",
                              {{"a", "a1"}, {"a", "a2"}, {"a", "a3"}, {"b", "b1"}, {"c", "c1"}},
                              "d",
                              WaitingDevices::Kept::kNew,
                              {"a2", "b1", "c1", "new", "a3"}},
                    BoundCase{"full room, every sender with as many",
                              {{"a", "a1"}, {"b", "b1"}, {"c", "c1"}, {"d", "d1"}, {"e", "e1"}},
                              "a",
                              WaitingDevices::Kept::kNotKept,
                              {"a1", "b1", "c1", "d1", "e1"}}),
    CaseName());

TEST_F(WaitingDevicesTest, AMessageTooLargeToKeepIsNotKept) {
  WaitingDevices::Message large = Alive("http://10.77.0.9/" + std::string(1100, 'x'));
  EXPECT_EQ(WaitingDevices::Kept::kNotKept, waiting_.Keep("a", "a1", large, false));
  EXPECT_TRUE(waiting_.Empty());
}

// A device that said byebye, or whose client went, no longer waits; a device heard
// from another sender waits for that one.
TEST_F(WaitingDevicesTest, DevicesLeaveTheRoomWithTheirByebyeOrTheirClient) {
  const int lan = 0;
  const int loopback = 0;
  waiting_.Keep("a", "a1", Alive("http://a/1", &lan), false);
  waiting_.Keep("a", "a2", Alive("http://a/2", &loopback), false);
  waiting_.Keep("b", "b1", Alive("http://b/1", &lan), false);
  waiting_.Keep("c", "c1", Alive("http://c/1", &loopback), false);
  waiting_.Forget("a2");
  waiting_.ForgetClient(&loopback);
  waiting_.Keep("d", "b1", Alive("http://d/1", &lan), false);
  EXPECT_EQ((std::vector<std::string>{"a1", "b1"}), TakeAll());
}

// Senders that keep coming and going leave nothing behind in the turns.
TEST_F(WaitingDevicesTest, SendersThatComeAndGoLeaveNothingBehind) {
  for (int round = 0; round < 1000; ++round) {
    const std::string udn = "u" + std::to_string(round);
    Keep("s" + std::to_string(round), udn);
    waiting_.Forget(udn);
  }
  EXPECT_TRUE(waiting_.Empty());
  EXPECT_LE(waiting_.SendersHeld(), 100u);
  Keep("last", "u");
  EXPECT_EQ(std::vector<std::string>{"u"}, TakeAll());
  EXPECT_EQ(0u, waiting_.SendersHeld());
}

}  // namespace
