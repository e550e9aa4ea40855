/*
 * Plays short stories of lost and returning devices into a PendingLosses keyed by control point
 * name and device, then drains it and compares what comes out, in order, with the expected list. A
 * story is a vector of steps made by the helpers below, and each step becomes one Note, Cancel or
 * Clear call. Draining starts only after the last step, as the loop's turn would, so a return can
 * still cancel a loss noted earlier in the story.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/PendingLosses.h"
#include "tests/controlpoint/CaseName.h"

namespace {

// Control points are named; devices are "d1" and "d2".
enum class Kind { kGone, kBack, kClear };

// The source and udn stay empty for kClear, which reads neither.
struct Step {
  Kind kind;
  const char* source = "";
  const char* udn = "";
};

// The announcement of `udn` went on `source` (a byebye, an expiry, or the first half
// of a move), or came back there (the second half of a move).
Step Gone(const char* source, const char* udn = "d1") { return Step{Kind::kGone, source, udn}; }
Step Back(const char* source, const char* udn = "d1") { return Step{Kind::kBack, source, udn}; }
Step ClearAll() { return Step{Kind::kClear}; }

struct LossCase {
  const char* what;
  std::vector<Step> steps;
  // What the loop's turn settles, in order, as source:udn.
  std::vector<std::string> settled;
};

class LossStory : public testing::TestWithParam<LossCase> {};

TEST_P(LossStory, SettlesWhatStaysLost) {
  PendingLosses<std::string> losses;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Kind::kGone:
        losses.Note(step.source, step.udn);
        break;
      case Kind::kBack:
        losses.Cancel(step.source, step.udn);
        break;
      case Kind::kClear:
        losses.Clear();
        break;
    }
  }
  std::vector<std::string> settled;
  std::string source;
  // TakeFirst fills both strings and answers false once nothing is left. Losses noted as B, then A
  // come out as B:d1, A:d1, so the order is that of noting and not of names.
  std::string udn;
  while (losses.TakeFirst(&source, &udn)) settled.push_back(source + ":" + udn);
  EXPECT_EQ(settled, GetParam().settled);
  EXPECT_FALSE(losses.TakeFirst(&source, &udn)) << "settling takes each loss once";
}

// A return cancels only when both source and device match: after Gone A, Gone B, Back A the loss
// on B remains. It cancels what was noted before it and nothing later, so Gone A, Back A, Gone A
// still settles A:d1.
INSTANTIATE_TEST_SUITE_P(
    Stories, LossStory,
    testing::Values(
        LossCase{"a byebye is settled", {Gone("A")}, {"A:d1"}},
        LossCase{"a move within one turn is no loss", {Gone("A"), Back("A")}, {}},
        LossCase{"a return elsewhere cancels nothing", {Gone("A"), Back("B")}, {"A:d1"}},
        LossCase{"a move on one control point, a byebye on another",
                 {Gone("A"), Gone("B"), Back("A")},
                 {"B:d1"}},
        LossCase{"a loss reported twice is settled once", {Gone("A"), Gone("A")}, {"A:d1"}},
        LossCase{"in the order they were noted", {Gone("B"), Gone("A")}, {"B:d1", "A:d1"}},
        LossCase{
            "devices are apart", {Gone("A", "d1"), Gone("A", "d2"), Back("A", "d1")}, {"A:d2"}},
        LossCase{"a return without a loss changes nothing", {Back("A"), Gone("B")}, {"B:d1"}},
        LossCase{"lost again after its return", {Gone("A"), Back("A"), Gone("A")}, {"A:d1"}},
        LossCase{"an ended search settles nothing", {Gone("A"), Gone("B"), ClearAll()}, {}}),
    CaseName());

}  // namespace
