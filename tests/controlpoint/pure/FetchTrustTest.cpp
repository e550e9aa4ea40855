/*
 * Checks how far a fetch is trusted, judged by how earlier fetches ended for its source, the
 * sender that caused it, and for its host, the machine it loads from. Outcomes are reported one
 * after the other as loaded or failed, and a question then combines what is recorded for the two
 * names. The table covers that combination, and a separate test covers which names are given up
 * when the record is full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/FetchTrust.h"
#include "tests/controlpoint/CaseName.h"

namespace {

using Trust = FetchTrust::Trust;

// One ended fetch. Source and host are noted separately, so a later fetch that shares just one of
// them is still affected.
struct Outcome {
  std::string source;
  std::string host;
  bool loaded;
};

struct TrustCase {
  const char* what;
  // Order matters because a name's latest outcome replaces its earlier one: loaded then failed
  // gives doubtful, failed then loaded gives trusted.
  std::vector<Outcome> outcomes;  // in the order the fetches ended
  std::string source;             // the fetch asked about
  std::string host;
  Trust expected;
};

// Without this overload GoogleTest would describe a failing case by its raw bytes.
void PrintTo(const TrustCase& trust, std::ostream* out) { *out << trust.what; }

class FetchTrustTest : public testing::TestWithParam<TrustCase> {};

// A fetch is trusted when its source or its host loaded last time, doubtful when
// either failed last time (and neither loaded), new when neither has an outcome.
TEST_P(FetchTrustTest, AFetchIsAsTrustedAsItsSourceOrItsHost) {
  // Far more room than a case needs, so no name is forgotten here and the verdict depends on the
  // outcomes alone.
  FetchTrust trust(16);
  for (const Outcome& outcome : GetParam().outcomes) {
    if (outcome.loaded) {
      trust.Loaded(outcome.source, outcome.host);
    } else {
      trust.Failed(outcome.source, outcome.host);
    }
  }
  EXPECT_EQ(GetParam().expected, trust.Of(GetParam().source, GetParam().host));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FetchTrustTest,
    testing::Values(TrustCase{"nothing ended", {}, "10.0.0.5", "10.0.0.5", Trust::kNew},
                    TrustCase{"another sender failed",
                              {{"10.0.0.6", "10.0.0.6", false}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kNew},
                    TrustCase{"its sender loaded from another host",
                              {{"10.0.0.5", "10.0.0.9", true}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kTrusted},
                    TrustCase{"its host loaded for another sender",
                              {{"10.0.0.6", "10.0.0.5", true}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kTrusted},
                    TrustCase{"its sender failed",
                              {{"10.0.0.5", "10.0.0.9", false}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kDoubtful},
                    TrustCase{"its host failed",
                              {{"10.0.0.6", "10.0.0.5", false}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kDoubtful},
                    TrustCase{"its sender failed, its host loaded",
                              {{"10.0.0.5", "10.0.0.9", false}, {"10.0.0.6", "10.0.0.5", true}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kTrusted},
                    TrustCase{"loaded, then failed",
                              {{"10.0.0.5", "10.0.0.5", true}, {"10.0.0.5", "10.0.0.5", false}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kDoubtful},
                    TrustCase{"failed, then loaded",
                              {{"10.0.0.5", "10.0.0.5", false}, {"10.0.0.5", "10.0.0.5", true}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kTrusted},
                    // The host's own requests have no sender: they speak for their host alone.
                    TrustCase{"the host's own request loaded from the host",
                              {{"", "10.0.0.5", true}},
                              "10.0.0.5",
                              "10.0.0.5",
                              Trust::kTrusted},
                    TrustCase{"the host's own request failed elsewhere",
                              {{"", "10.0.0.9", false}},
                              "",
                              "10.0.0.5",
                              Trust::kNew}),
    CaseName());

// Beyond its bound the record forgets the name updated longest ago, a doubtful one
// before any trusted one: a flood of made-up senders cannot push out what real
// hosts earned.
TEST(FetchTrustBoundTest, BeyondItsBoundTheOldestDoubtfulNameIsForgottenFirst) {
  // The same name is used as source and host in each call, so both sides of the record fill and
  // forget in step and each question has a single answer.
  FetchTrust trust(2);
  trust.Failed("a", "a");
  trust.Loaded("b", "b");
  // The third name exceeds the bound of 2. Of the names present before it, a is the doubtful one
  // and is forgotten, while b stays.
  trust.Failed("c", "c");
  EXPECT_EQ(Trust::kNew, trust.Of("a", "a"));
  EXPECT_EQ(Trust::kTrusted, trust.Of("b", "b"));
  EXPECT_EQ(Trust::kDoubtful, trust.Of("c", "c"));
  // Here c goes although b is older, because c is doubtful and b is trusted.
  trust.Loaded("d", "d");
  EXPECT_EQ(Trust::kNew, trust.Of("c", "c"));
  EXPECT_EQ(Trust::kTrusted, trust.Of("b", "b"));
  EXPECT_EQ(Trust::kTrusted, trust.Of("d", "d"));
  // With b, d and e all trusted there is no doubtful name to give up, so age decides and b goes.
  trust.Loaded("e", "e");
  EXPECT_EQ(Trust::kNew, trust.Of("b", "b"));
  // The bound holds for sources and for hosts apart: d and e remain on both sides, 2 + 2 = 4.
  EXPECT_EQ(4u, trust.Remembered());
}

}  // namespace
