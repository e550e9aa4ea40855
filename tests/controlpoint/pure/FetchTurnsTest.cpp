#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "components/controlpoint/FetchTurns.h"
#include "tests/controlpoint/CaseName.h"

namespace {

using Trust = FetchTurns::Trust;

struct Source {
  std::string name;
  Trust joined;  // its trust when it joined the turns
  Trust now;     // its trust when it is served
  int fetches;   // waiting; -1: it has some but none can start now
};

struct TurnCase {
  const char* what;
  std::vector<Source> sources;  // in the order they joined
  size_t room;                  // fetches that may start
  std::vector<std::string> started;
  size_t left;  // sources still in the turns
};

void PrintTo(const TurnCase& turn, std::ostream* out) { *out << turn.what; }

class FetchTurnsTest : public testing::TestWithParam<TurnCase> {};

// The fetches start in the order of trust, in turn within each group, up to the
// room there is.
TEST_P(FetchTurnsTest, SourcesAreServedByTrustThenInTurn) {
  FetchTurns turns;
  std::map<std::string, Source> sources;
  for (const Source& source : GetParam().sources) {
    turns.Join(source.name, source.joined);
    sources[source.name] = source;
  }
  std::vector<std::string> started;
  turns.Serve([&](const std::string& name) { return sources.at(name).now; },
              [&] { return started.size() < GetParam().room; },
              [&](const std::string& name) {
                int& fetches = sources.at(name).fetches;
                if (fetches < 0) return FetchTurns::Turn{false, true};
                started.push_back(name);
                --fetches;
                return FetchTurns::Turn{true, fetches > 0};
              });
  EXPECT_EQ(GetParam().started, started);
  EXPECT_EQ(GetParam().left, turns.Size());
}

constexpr Trust kTrusted = Trust::kTrusted;
constexpr Trust kNew = Trust::kNew;
constexpr Trust kDoubtful = Trust::kDoubtful;

INSTANTIATE_TEST_SUITE_P(
    Turns, FetchTurnsTest,
    testing::Values(TurnCase{"trusted then new then doubtful",
                             {{"made-up", kDoubtful, kDoubtful, 1},
                              {"newcomer", kNew, kNew, 1},
                              {"known", kTrusted, kTrusted, 1}},
                             3,
                             {"known", "newcomer", "made-up"},
                             0},
                    TurnCase{"in turn within a group",
                             {{"a", kNew, kNew, 2}, {"b", kNew, kNew, 3}},
                             5,
                             {"a", "b", "a", "b", "b"},
                             0},
                    TurnCase{"a group is served to its end before the next",
                             {{"known", kTrusted, kTrusted, 3}, {"newcomer", kNew, kNew, 1}},
                             4,
                             {"known", "known", "known", "newcomer"},
                             0},
                    TurnCase{"no more than the room",
                             {{"made-up", kDoubtful, kDoubtful, 1},
                              {"newcomer", kNew, kNew, 1},
                              {"known", kTrusted, kTrusted, 1}},
                             2,
                             {"known", "newcomer"},
                             1},
                    // A flood's senders join while nothing is known of them; once they failed,
                    // a real device that joined after them goes first.
                    TurnCase{"sources that failed since they joined go last",
                             {{"made-up-1", kNew, kDoubtful, 1},
                              {"made-up-2", kNew, kDoubtful, 1},
                              {"real", kNew, kNew, 1}},
                             3,
                             {"real", "made-up-1", "made-up-2"},
                             0},
                    TurnCase{"a source that loaded since it joined moves up at its turn",
                             {{"newcomer", kNew, kNew, 1},
                              {"retried", kDoubtful, kTrusted, 2},
                              {"made-up", kDoubtful, kDoubtful, 1}},
                             4,
                             {"newcomer", "retried", "retried", "made-up"},
                             0},
                    TurnCase{"a source that cannot start keeps its turn",
                             {{"busy", kTrusted, kTrusted, -1}, {"newcomer", kNew, kNew, 2}},
                             3,
                             {"newcomer", "newcomer"},
                             1}),
    CaseName());

// A source promoted when one of its fetches loaded goes before the groups it has
// risen above, without waiting for their turn.
TEST(FetchTurnsPromoteTest, APromotedSourceGoesBeforeTheGroupsItRoseAbove) {
  FetchTurns turns;
  turns.Join("newcomer", Trust::kNew);
  turns.Join("retried", Trust::kDoubtful);
  turns.Join("known", Trust::kTrusted);
  turns.Promote("retried", Trust::kTrusted);
  turns.Promote("newcomer", Trust::kDoubtful);
  std::vector<std::string> started;
  std::map<std::string, Trust> now = {
      {"newcomer", Trust::kNew}, {"retried", Trust::kTrusted}, {"known", Trust::kTrusted}};
  turns.Serve([&](const std::string& name) { return now.at(name); }, [] { return true; },
              [&](const std::string& name) {
                started.push_back(name);
                return FetchTurns::Turn{true, false};
              });
  EXPECT_EQ((std::vector<std::string>{"known", "retried", "newcomer"}), started);
}

}  // namespace
