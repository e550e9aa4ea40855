// When a context's search is sent again because its answers overflowed the search
// socket, with which MX, and when the follow-ups end.
#include <gtest/gtest.h>

#include <vector>

#include "components/controlpoint/SearchRounds.h"

namespace {

// One round as the socket and the browser saw it: datagrams dropped and devices
// discovered within its window.
struct Round {
  uint32_t dropped;
  uint64_t discovered;
};

// Runs `rounds` from a search with MX 3, each follow-up when one is asked for; the
// MX of each follow-up sent.
std::vector<unsigned> FollowUps(const std::vector<Round>& rounds) {
  SearchRounds policy;
  std::vector<unsigned> sent;
  uint32_t dropped = 0;
  uint64_t discovered = 0;
  unsigned mx = 3;
  bool followUp = false;
  for (const Round& round : rounds) {
    policy.Began(mx, dropped, discovered, followUp);
    EXPECT_TRUE(policy.InRound());
    dropped += round.dropped;
    discovered += round.discovered;
    mx = policy.Ended(dropped, discovered);
    EXPECT_FALSE(policy.InRound());
    if (mx == 0) break;
    sent.push_back(mx);
    followUp = true;
  }
  return sent;
}

TEST(SearchRoundsTest, AnOverflowedSearchIsSentAgainUntilARoundBringsNothingNew) {
  struct Case {
    const char* name;
    std::vector<Round> rounds;
    std::vector<unsigned> followUps;
  };
  const Case cases[] = {
      {"nothing dropped", {{0, 1000}}, {}},
      {"dropped once, then nothing", {{500, 9000}, {0, 1000}}, {4}},
      {"a follow-up that overflows and brings devices", {{500, 9000}, {20, 900}, {0, 100}}, {4, 5}},
      {"a follow-up that overflows and brings nothing", {{500, 9000}, {300, 0}, {300, 0}}, {4}},
      {"MX stays within 5, follow-ups within their bound",
       {{9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}, {9, 9}},
       {4, 5, 5, 5}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.followUps, FollowUps(test.rounds)) << test.name;
  }
}

TEST(SearchRoundsTest, AFreshSearchCountsItsFollowUpsAfresh) {
  SearchRounds policy;
  unsigned mx = 3;
  for (unsigned round = 0; round <= SearchRounds::MaxFollowUps; ++round) {
    policy.Began(mx, round, round, round > 0);
    mx = policy.Ended(round + 1, round + 1);
  }
  EXPECT_EQ(0u, mx) << "the follow-ups are bounded";
  // The host's SearchAgain, or the component's own periodic search, overflows too.
  policy.Began(3, 10, 10, false);
  EXPECT_EQ(4u, policy.Ended(11, 11));
}

TEST(SearchRoundsTest, TheWindowCoversTheSearchesAndTheirMx) {
  EXPECT_EQ(5000000, SearchRounds::WindowOf(3));
  EXPECT_EQ(7000000, SearchRounds::WindowOf(5));
}

}  // namespace
