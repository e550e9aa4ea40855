/*
 * Checks how sightings of one device by several control points are folded into a single appearance
 * and a single departure, by calling the book directly without any search. Most cases are stories:
 * a list of steps, each with a call and the answer it must give, played on a new book by one
 * parameterised test that finally asks whether the device is present. The order of steps matters,
 * since each answer depends on what the book was told before. Two plain tests add what the stories
 * leave out: several devices, the recorded address and clearing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/SightingBook.h"
#include "tests/controlpoint/CaseName.h"

namespace {

// Control points of three interfaces: two on the device's network, one not.
const int kHomeA = 1, kHomeB = 2, kForeign = 3;
// The book is given sources as plain pointers, and here they serve only as identities. Small
// distinct numbers will do, but they point at nothing and must not be dereferenced.
const void* Source(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

enum class Kind { kSeen, kMoved, kLost, kLostAtHome };

// Every Seen step reports the first location, so moving there means moving back. The second and
// third differ only in the port, which shows that a change of location on the same host is news
// too.
constexpr const char* kFirstLocation = "http://10.77.0.2/d.xml";
constexpr const char* kSecond = "http://10.77.0.9/d.xml";
constexpr const char* kThird = "http://10.77.0.9:8080/d.xml";

// Filled by position in the helpers below, so the order of the fields matters. A step that is not
// a move leaves the last two at their defaults.
struct Step {
  Kind kind;
  int source;
  bool expected;  // what the call answers: the device appears / moved anew / leaves
  // kMoved: whether the new address is on the source's network, and the new location.
  bool home = false;
  const char* location = kFirstLocation;
};

struct StoryCase {
  const char* what;
  std::vector<Step> steps;
  // Stated apart from the last answer, because a false from Lost can mean that the device stays or
  // that it had already left.
  bool presentAtEnd;
};

Step SeenAt(int source, bool appears) { return Step{Kind::kSeen, source, appears}; }
Step LostAt(int source, bool leaves) { return Step{Kind::kLost, source, leaves}; }
// The device named `location` to `source`, which has loaded it.
Step MovedAt(int source, bool home, const char* location, bool news) {
  // The helper takes the expected answer last, but Step wants it third, before the two fields for
  // moves.
  return Step{Kind::kMoved, source, news, home, location};
}
// A source at home that had only the announcement hears the device leave.
Step HeardLeavingAtHome(bool leaves) { return Step{Kind::kLostAtHome, kHomeA, leaves}; }

class SightingStory : public testing::TestWithParam<StoryCase> {};

TEST_P(SightingStory, AppearsAndLeavesOnce) {
  const StoryCase& story = GetParam();
  // Each story starts with an empty book, so its first sighting is the one that makes the device
  // appear.
  SightingBook book;
  const std::string udn = "uuid:d0000000-0000-4000-8000-000000000001";
  int index = 0;
  for (const Step& step : story.steps) {
    bool answer = false;
    switch (step.kind) {
      case Kind::kSeen:
        // Whether a sighting is at home follows from the source: 1 and 2 are, 3 is not. A move
        // instead takes this from its step, because it can carry a source from one network to the
        // other.
        answer = book.Seen(udn, Source(step.source), step.source != kForeign, "10.77.0.2",
                           kFirstLocation);
        break;
      case Kind::kMoved:
        answer = book.Moved(udn, Source(step.source), step.home, "10.77.0.9", step.location);
        break;
      case Kind::kLost:
        answer = book.Lost(udn, Source(step.source));
        break;
      case Kind::kLostAtHome:
        // This call takes no source, so the one stored in the step goes unused.
        answer = book.LostAtHome(udn);
        break;
    }
    // The story goes on after a wrong answer; the step number, counted from 0, tells the first
    // failure from those that follow from it.
    EXPECT_EQ(step.expected, answer) << story.what << ", step " << index;
    ++index;
  }
  EXPECT_EQ(story.presentAtEnd, book.IsPresent(udn)) << story.what;
}

// Home sightings decide once there is one. In "home first then foreign", source 1 makes the device
// appear and source 3 adds nothing; losing 1 ends it although 3 still sees it, and losing 3
// afterwards answers false. A foreign sighting holds the device only as long as no home source has
// seen it.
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
                  false},
        StoryCase{"byebye at home before its description loaded",
                  {SeenAt(kForeign, true), HeardLeavingAtHome(true), SeenAt(kForeign, false)},
                  false},
        StoryCase{"byebye heard by one home while another home sees it",
                  {SeenAt(kHomeB, true), HeardLeavingAtHome(false)},
                  true},
        StoryCase{"a sighting that moves keeps the device until it is lost",
                  {SeenAt(kHomeA, true), MovedAt(kHomeA, true, kSecond, true),
                   MovedAt(kHomeA, true, kFirstLocation, true), LostAt(kHomeA, true)},
                  false},
        StoryCase{"a move that another source made already is no news",
                  {SeenAt(kHomeA, true), SeenAt(kHomeB, false),
                   MovedAt(kHomeA, true, kSecond, true), MovedAt(kHomeB, true, kSecond, false),
                   MovedAt(kHomeB, true, kThird, true), LostAt(kHomeA, false)},
                  true},
        StoryCase{"a home sighting that moves abroad no longer holds the device",
                  {SeenAt(kHomeA, true), SeenAt(kHomeB, false),
                   MovedAt(kHomeA, false, kSecond, true), LostAt(kHomeB, true)},
                  false},
        StoryCase{"a foreign sighting that moves home holds the device",
                  {SeenAt(kHomeA, true), SeenAt(kForeign, false),
                   MovedAt(kForeign, true, kSecond, true), LostAt(kHomeA, false)},
                  true},
        StoryCase{"a move without a sighting records nothing",
                  {MovedAt(kHomeA, true, kSecond, false), SeenAt(kHomeB, true),
                   MovedAt(kHomeA, true, kSecond, false),
                   MovedAt(kHomeB, true, kFirstLocation, false), LostAt(kHomeB, true)},
                  false}),
    CaseName());

TEST(SightingBookTest, KeepsDevicesApartAndClears) {
  SightingBook book;
  EXPECT_TRUE(book.Seen("uuid:a", Source(kHomeA), true, "10.77.0.2", "http://10.77.0.2/a.xml"));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), true, "10.77.0.3", "http://10.77.0.3/b.xml"));
  // Starts as false, the opposite of what is expected, so Sees must have written it.
  bool home = false;
  EXPECT_TRUE(book.Sees("uuid:a", Source(kHomeA), &home));
  EXPECT_TRUE(home);
  EXPECT_FALSE(book.Sees("uuid:a", Source(kHomeB)));
  EXPECT_EQ("10.77.0.2", book.HostOf("uuid:a"));
  EXPECT_TRUE(book.Lost("uuid:a", Source(kHomeA)));
  EXPECT_TRUE(book.IsPresent("uuid:b"));
  // A device that has left has no address any more, while the other one, seen by the same source,
  // is untouched.
  EXPECT_EQ("", book.HostOf("uuid:a"));
  book.Clear();
  EXPECT_FALSE(book.IsPresent("uuid:b"));
  // A move only updates a sighting that exists. After Clear there is none, so nothing is recorded
  // and the Seen below counts as a first appearance again.
  EXPECT_FALSE(book.Moved("uuid:b", Source(kHomeA), true, "10.77.0.4", "http://10.77.0.4/b.xml"));
  EXPECT_TRUE(book.Seen("uuid:b", Source(kHomeA), true, "10.77.0.3", "http://10.77.0.3/b.xml"));
}

// The device's address, which decides whether a source that only heard its
// announcement is at home, follows a sighting that moves on its own network.
TEST(SightingBookTest, AHomeMoveChangesTheAddressAForeignOneDoesNot) {
  SightingBook book;
  ASSERT_TRUE(book.Seen("uuid:a", Source(kHomeA), true, "10.77.0.2", "http://10.77.0.2/a.xml"));
  ASSERT_FALSE(book.Seen("uuid:a", Source(kForeign), false, "10.77.0.2", "http://10.77.0.2/a.xml"));
  EXPECT_TRUE(book.Moved("uuid:a", Source(kHomeA), true, "10.77.0.5", "http://10.77.0.5/a.xml"));
  EXPECT_EQ("10.77.0.5", book.HostOf("uuid:a"));
  // The foreign move is still news, so the answer is true, but the address stays the one known
  // from home.
  EXPECT_TRUE(
      book.Moved("uuid:a", Source(kForeign), false, "192.168.7.5", "http://192.168.7.5/a.xml"));
  EXPECT_EQ("10.77.0.5", book.HostOf("uuid:a"));
  // Starts as true, so the false checked below must come from the call: the foreign source still
  // sees the device, only not from home.
  bool home = true;
  EXPECT_TRUE(book.Sees("uuid:a", Source(kForeign), &home));
  EXPECT_FALSE(home);
}

}  // namespace
