/*
 * Checks the bookkeeping that merges the sightings of one device by several control points into a
 * single appearance and a single departure. Stories send Seen, Moved and Lost calls for one device
 * to a SightingBook and compare each call's answer, then whether the device is present at the end.
 * The book carries its state from step to step, so an expected answer depends on all steps before
 * it. Two further tests cover several devices in one book, Clear, and the host kept for a device.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/SightingBook.h"
#include "tests/controlpoint/CaseName.h"

namespace {

// Control points of two interfaces on the device's network.
const int kHomeA = 1, kHomeB = 2;
// The pointers lead to no object, so they can serve only as identities to compare. The step
// through uintptr_t widens the int to the size of a pointer before the cast.
const void* Source(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

enum class Kind { kSeen, kMoved, kLost };

constexpr const char* kFirstLocation = "http://10.77.0.2/d.xml";
constexpr const char* kSecond = "http://10.77.0.9/d.xml";
// Differs from kSecond in the port alone, so a move between the two keeps the host and changes
// only the location.
constexpr const char* kThird = "http://10.77.0.9:8080/d.xml";

struct Step {
  Kind kind;
  int source;
  bool expected;  // what the call answers: the device appears / moved anew / leaves
  // Seen steps do not read this: the test passes kFirstLocation for them itself.
  const char* location = kFirstLocation;  // kMoved: the new location
};

struct StoryCase {
  const char* what;
  std::vector<Step> steps;
  bool presentAtEnd;
};

Step SeenAt(int source, bool appears) { return Step{Kind::kSeen, source, appears}; }
Step LostAt(int source, bool leaves) { return Step{Kind::kLost, source, leaves}; }
// The device named `location` to `source`, which has loaded it.
Step MovedAt(int source, const char* location, bool news) {
  return Step{Kind::kMoved, source, news, location};
}

class SightingStory : public testing::TestWithParam<StoryCase> {};

TEST_P(SightingStory, AppearsAndLeavesOnce) {
  const StoryCase& story = GetParam();
  SightingBook book;
  const std::string udn = "uuid:d0000000-0000-4000-8000-000000000001";
  int index = 0;
  for (const Step& step : story.steps) {
    bool answer = false;
    switch (step.kind) {
      case Kind::kSeen:
        answer = book.Seen(udn, Source(step.source), "10.77.0.2", kFirstLocation);
        break;
      case Kind::kMoved:
        // The host is the same for every move, even one back to kFirstLocation, so in these
        // stories a second move can be news only through its location.
        answer = book.Moved(udn, Source(step.source), "10.77.0.9", step.location);
        break;
      case Kind::kLost:
        // True only when the last sighting of the device ends. Losing one of two sources, or a
        // source that had no sighting, answers false.
        answer = book.Lost(udn, Source(step.source));
        break;
    }
    EXPECT_EQ(step.expected, answer) << story.what << ", step " << index;
    ++index;
  }
  EXPECT_EQ(story.presentAtEnd, book.IsPresent(udn)) << story.what;
}

// In the story of a move made already, A and B both see the device at the first location. A's move
// to kSecond is news, B's to the same place is not, and B's to kThird is news again; losing A then
// answers false because B still sees the device. A move is therefore compared with where the
// device is now known to be, not with the source's own earlier location. In "back after leaving",
// A's second loss finds no sighting of A and leaves B's alone.
INSTANTIATE_TEST_SUITE_P(
    Stories, SightingStory,
    testing::Values(StoryCase{"home only", {SeenAt(kHomeA, true), LostAt(kHomeA, true)}, false},
                    StoryCase{"two homes leave with the last",
                              {SeenAt(kHomeA, true), SeenAt(kHomeB, false), LostAt(kHomeA, false),
                               LostAt(kHomeB, true)},
                              false},
                    StoryCase{"back after leaving",
                              {SeenAt(kHomeA, true), LostAt(kHomeA, true), SeenAt(kHomeB, true),
                               LostAt(kHomeA, false)},
                              true},
                    StoryCase{"a loss without a sighting changes nothing",
                              {LostAt(kHomeA, false), SeenAt(kHomeA, true), LostAt(kHomeB, false)},
                              true},
                    StoryCase{"seen twice by one control point is one sighting",
                              {SeenAt(kHomeA, true), SeenAt(kHomeA, false), LostAt(kHomeA, true)},
                              false},
                    StoryCase{"a sighting that moves keeps the device until it is lost",
                              {SeenAt(kHomeA, true), MovedAt(kHomeA, kSecond, true),
                               MovedAt(kHomeA, kFirstLocation, true), LostAt(kHomeA, true)},
                              false},
                    StoryCase{"a move that another source made already is no news",
                              {SeenAt(kHomeA, true), SeenAt(kHomeB, false),
                               MovedAt(kHomeA, kSecond, true), MovedAt(kHomeB, kSecond, false),
                               MovedAt(kHomeB, kThird, true), LostAt(kHomeA, false)},
                              true},
                    StoryCase{"a move without a sighting records nothing",
                              {MovedAt(kHomeA, kSecond, false), SeenAt(kHomeB, true),
                               MovedAt(kHomeA, kSecond, false),
                               MovedAt(kHomeB, kFirstLocation, false), LostAt(kHomeB, true)},
                              false}),
    CaseName());

TEST(SightingBookTest, KeepsDevicesApartAndClears) {
  SightingBook book;
  EXPECT_TRUE(book.Seen("uuid:a", Source(kHomeA), "10.77.0.2", "http://10.77.0.2/a.xml"));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), "10.77.0.3", "http://10.77.0.3/b.xml"));
  EXPECT_TRUE(book.Sees("uuid:a", Source(kHomeA)));
  // Both devices were seen by kHomeA alone. Sees asks about one source, where IsPresent asks about
  // any.
  EXPECT_FALSE(book.Sees("uuid:a", Source(kHomeB)));
  EXPECT_EQ("10.77.0.2", book.HostOf("uuid:a"));
  EXPECT_TRUE(book.Lost("uuid:a", Source(kHomeA)));
  EXPECT_TRUE(book.IsPresent("uuid:b"));
  // A device that has left has no host any more, and HostOf answers with an empty string rather
  // than the last one known.
  EXPECT_EQ("", book.HostOf("uuid:a"));
  book.Clear();
  EXPECT_FALSE(book.IsPresent("uuid:b"));
  // After Clear there is no sighting to move, and the refused move does not create one: the Seen
  // that follows is answered as a first appearance.
  EXPECT_FALSE(book.Moved("uuid:b", Source(kHomeA), "10.77.0.4", "http://10.77.0.4/b.xml"));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), "10.77.0.3", "http://10.77.0.3/b.xml"));
}

// The device's address follows a sighting that moves; a move by a source that does
// not see the device changes nothing.
TEST(SightingBookTest, AMoveChangesTheAddress) {
  SightingBook book;
  ASSERT_TRUE(book.Seen("uuid:a", Source(kHomeA), "10.77.0.2", "http://10.77.0.2/a.xml"));
  EXPECT_TRUE(book.Moved("uuid:a", Source(kHomeA), "10.77.0.5", "http://10.77.0.5/a.xml"));
  EXPECT_EQ("10.77.0.5", book.HostOf("uuid:a"));
  EXPECT_FALSE(book.Moved("uuid:a", Source(kHomeB), "10.77.0.6", "http://10.77.0.6/a.xml"));
  EXPECT_EQ("10.77.0.5", book.HostOf("uuid:a"));
}

}  // namespace
