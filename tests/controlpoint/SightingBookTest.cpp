#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/SightingBook.h"
#include "tests/controlpoint/CaseName.h"

namespace {

// Control points of three interfaces: two on the device's network, one not.
const int kHomeA = 1, kHomeB = 2, kForeign = 3;
const void* Source(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

struct Step {
  bool seen;  // true: Seen, false: Lost
  int source;
  bool expected;  // what Seen or Lost answers: appears / leaves
};

struct StoryCase {
  const char* what;
  std::vector<Step> steps;
  bool presentAtEnd;
};

Step SeenAt(int source, bool appears) { return Step{true, source, appears}; }
Step LostAt(int source, bool leaves) { return Step{false, source, leaves}; }

class SightingStory : public testing::TestWithParam<StoryCase> {};

TEST_P(SightingStory, AppearsAndLeavesOnce) {
  const StoryCase& story = GetParam();
  SightingBook book;
  const std::string udn = "uuid:d0000000-0000-4000-8000-000000000001";
  int index = 0;
  for (const Step& step : story.steps) {
    bool answer = step.seen ? book.Seen(udn, Source(step.source), step.source != kForeign)
                            : book.Lost(udn, Source(step.source));
    EXPECT_EQ(step.expected, answer) << story.what << ", step " << index;
    ++index;
  }
  EXPECT_EQ(story.presentAtEnd, book.IsPresent(udn)) << story.what;
}

INSTANTIATE_TEST_SUITE_P(
    Stories, SightingStory,
    testing::Values(
        StoryCase{"home only", {SeenAt(kHomeA, true), LostAt(kHomeA, true)}, false},
        StoryCase{"two homes leave with the last",
                  {SeenAt(kHomeA, true), SeenAt(kHomeB, false), LostAt(kHomeA, false),
                   LostAt(kHomeB, true)},
                  false},
        StoryCase{"byebye heard at home only",
                  {SeenAt(kForeign, true), SeenAt(kHomeA, false), LostAt(kHomeA, true)},
                  false},
        StoryCase{"home first then foreign",
                  {SeenAt(kHomeA, true), SeenAt(kForeign, false), LostAt(kHomeA, true),
                   LostAt(kForeign, false)},
                  false},
        StoryCase{"late foreign sighting after leaving is ignored",
                  {SeenAt(kHomeA, true), SeenAt(kForeign, false), LostAt(kHomeA, true),
                   SeenAt(kForeign, false)},
                  false},
        StoryCase{"back at home after leaving",
                  {SeenAt(kHomeA, true), SeenAt(kForeign, false), LostAt(kHomeA, true),
                   SeenAt(kHomeB, true), SeenAt(kForeign, false), LostAt(kForeign, false)},
                  true},
        StoryCase{"foreign only leaves with its last sighting",
                  {SeenAt(kForeign, true), LostAt(kForeign, true)},
                  false},
        StoryCase{"losing a foreign sighting keeps the device",
                  {SeenAt(kHomeA, true), SeenAt(kForeign, false), LostAt(kForeign, false)},
                  true},
        StoryCase{"a loss without a sighting changes nothing",
                  {LostAt(kHomeA, false), SeenAt(kHomeA, true), LostAt(kHomeB, false)},
                  true},
        StoryCase{"seen twice by one control point is one sighting",
                  {SeenAt(kHomeA, true), SeenAt(kHomeA, false), LostAt(kHomeA, true)},
                  false}),
    CaseName());

TEST(SightingBookTest, KeepsDevicesApartAndClears) {
  SightingBook book;
  EXPECT_TRUE(book.Seen("uuid:a", Source(kHomeA), true));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), true));
  bool home = false;
  EXPECT_TRUE(book.Sees("uuid:a", Source(kHomeA), &home));
  EXPECT_TRUE(home);
  EXPECT_FALSE(book.Sees("uuid:a", Source(kHomeB)));
  EXPECT_TRUE(book.Lost("uuid:a", Source(kHomeA)));
  EXPECT_TRUE(book.IsPresent("uuid:b"));
  book.Clear();
  EXPECT_FALSE(book.IsPresent("uuid:b"));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), true));
}

}  // namespace
