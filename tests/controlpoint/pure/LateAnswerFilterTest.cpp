/*
 * Checks the filter that holds back a device whose search answer arrives shortly after its byebye,
 * since such an answer may have been sent before the device left. A byebye opens a window for one
 * client and device, an answer inside the window sets a hold, and an alive or an answer after the
 * window ends it. The stories replay such messages with made-up times, so nothing waits on a
 * clock, and check each return value as well as the state at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/LateAnswerFilter.h"
#include "tests/controlpoint/CaseName.h"

namespace {

constexpr int64_t kWindow = 5000;
const int kClientA = 1, kClientB = 2;
// Turns a small number into a distinct pointer. It points at no object, so it can serve the filter
// as an identity only and must not be dereferenced.
const void* Source(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

enum class Kind { kByebye, kAlive, kAnswer };

struct Step {
  Kind kind;
  int64_t at;
  int client = kClientA;
  // True just where the message ends an existing hold. It stays false for a byebye, which has no
  // result to compare.
  bool releases = false;  // what Alive and Answer return
};

Step Byebye(int64_t at, int client = kClientA) { return Step{Kind::kByebye, at, client}; }
Step Alive(int64_t at, bool releases) { return Step{Kind::kAlive, at, kClientA, releases}; }
Step Answer(int64_t at, bool releases) { return Step{Kind::kAnswer, at, kClientA, releases}; }

struct HoldCase {
  const char* what;
  std::vector<Step> steps;
  bool heldAtEnd;  // on client A
};

class LateAnswerStory : public testing::TestWithParam<HoldCase> {};

TEST_P(LateAnswerStory, HoldsAnswersThatFollowAByebye) {
  const HoldCase& story = GetParam();
  LateAnswerFilter filter(kWindow);
  const std::string udn = "uuid:d0000000-0000-4000-8000-000000000001";
  int index = 0;
  for (const Step& step : story.steps) {
    bool releases = false;
    switch (step.kind) {
      case Kind::kByebye:
        filter.Byebye(Source(step.client), udn, step.at);
        break;
      case Kind::kAlive:
        releases = filter.Alive(Source(step.client), udn);
        break;
      case Kind::kAnswer:
        releases = filter.Answer(Source(step.client), udn, step.at);
        break;
    }
    // Checked at every step, because a release reported too early or twice would not show in the
    // final state.
    EXPECT_EQ(step.releases, releases) << story.what << ", step " << index;
    ++index;
  }
  EXPECT_EQ(story.heldAtEnd, filter.IsHeld(Source(kClientA), udn)) << story.what;
  // A hold concerns one device, so another one on the same client must stay free.
  EXPECT_FALSE(filter.IsHeld(Source(kClientA), "uuid:another")) << story.what;
}

// The window excludes its end: after a byebye at 100 an answer at 5099 is held, one at 5100 is
// not. A later byebye restarts it: with byebyes at 0 and 5000, an answer at 5010 is past the first
// window but only 10 into the second, so it is held. An alive closes the window even when nothing
// was held, and then returns false.
INSTANTIATE_TEST_SUITE_P(
    Stories, LateAnswerStory,
    testing::Values(
        HoldCase{"an answer without a byebye", {Answer(0, false)}, false},
        HoldCase{"an answer right after a byebye", {Byebye(100), Answer(200, false)}, true},
        HoldCase{"an answer at the end of the window",
                 {Byebye(100), Answer(100 + kWindow - 1, false)},
                 true},
        HoldCase{"an answer after the window", {Byebye(100), Answer(100 + kWindow, false)}, false},
        HoldCase{"an alive ends the hold", {Byebye(0), Answer(10, false), Alive(20, true)}, false},
        HoldCase{"after an alive answers count again",
                 {Byebye(0), Alive(10, false), Answer(20, false)},
                 false},
        HoldCase{"an answer after the window ends the hold",
                 {Byebye(0), Answer(10, false), Answer(kWindow, true)},
                 false},
        HoldCase{"a byebye between late answers keeps the hold",
                 {Byebye(0), Answer(10, false), Byebye(20)},
                 true},
        HoldCase{"a later byebye starts a new window",
                 {Byebye(0), Byebye(kWindow), Answer(kWindow + 10, false)},
                 true},
        HoldCase{"a byebye on another client holds nothing here",
                 {Byebye(0, kClientB), Answer(10, false)},
                 false}),
    CaseName());

TEST(LateAnswerFilterTest, ForgetsAClientOrEverything) {
  LateAnswerFilter filter(kWindow);
  for (int client : {kClientA, kClientB}) {
    filter.Byebye(Source(client), "uuid:a", 0);
    filter.Answer(Source(client), "uuid:a", 10);
  }
  // This device gets a byebye but no answer, so the client has an open window to forget besides
  // its hold on uuid:a.
  filter.Byebye(Source(kClientA), "uuid:b", 0);
  filter.Forget(Source(kClientA));
  EXPECT_FALSE(filter.IsHeld(Source(kClientA), "uuid:a"));
  EXPECT_TRUE(filter.IsHeld(Source(kClientB), "uuid:a"));
  // At 20 the window opened at 0 would still be running, so this answer would be held if Forget
  // had dropped the holds alone.
  filter.Answer(Source(kClientA), "uuid:b", 20);
  EXPECT_FALSE(filter.IsHeld(Source(kClientA), "uuid:b")) << "its byebye was forgotten";
  filter.Clear();
  EXPECT_FALSE(filter.IsHeld(Source(kClientB), "uuid:a"));
}

}  // namespace
