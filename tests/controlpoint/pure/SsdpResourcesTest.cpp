// What the component's own SSDP resource tracking keeps: each resource's locations
// and expiry, the one expiry index, and what a resource heard again means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/controlpoint/SsdpResources.h"

namespace {

using Heard = SsdpResources::Heard;
using Locations = std::vector<std::string>;

constexpr int64_t kSecond = 1000000;

std::string Usn(int n) { return "uuid:55d90000-0000-4000-8000-" + std::to_string(100000 + n); }

TEST(SsdpResourcesTest, WhatAResourceHeardAgainIs) {
  struct Case {
    const char* name;
    Locations first;
    Locations again;
    Heard heard;
  };
  const Case cases[] = {
      {"the same location", {"http://a/d.xml"}, {"http://a/d.xml"}, Heard::Refreshed},
      {"another location", {"http://a/d.xml"}, {"http://b/d.xml"}, Heard::Moved},
      // Compared as far as the shorter list goes, as GSSDP compares them.
      {"one more location",
       {"http://a/d.xml"},
       {"http://a/d.xml", "http://c/d.xml"},
       Heard::Refreshed},
      {"a first location changed",
       {"http://a/d.xml", "http://c/d.xml"},
       {"http://b/d.xml"},
       Heard::Moved},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SsdpResources resources;
    EXPECT_EQ(Heard::New, resources.Hear(Usn(1), Usn(1), test.first, 10 * kSecond));
    EXPECT_EQ(test.heard, resources.Hear(Usn(1), Usn(1), test.again, 20 * kSecond));
    // A refresh keeps the locations first heard, as GSSDP keeps them.
    EXPECT_EQ(test.heard == Heard::Moved ? test.again : test.first, *resources.LocationsOf(Usn(1)));
    // Either way the resource is tracked once, until the later expiry.
    EXPECT_EQ(1u, resources.Count());
    EXPECT_EQ(20 * kSecond, resources.NextExpiry());
  }
}

TEST(SsdpResourcesTest, ExpiriesComeSoonestFirstAndARefreshPostponesOne) {
  SsdpResources resources;
  resources.Hear(Usn(1), Usn(1), {"http://a/1.xml"}, 30 * kSecond);
  resources.Hear(Usn(2), Usn(2), {"http://a/2.xml"}, 10 * kSecond);
  resources.Hear(Usn(3), Usn(3), {"http://a/3.xml"}, 20 * kSecond);
  resources.Hear(Usn(2), Usn(2), {"http://a/2.xml"}, 40 * kSecond);
  EXPECT_EQ(20 * kSecond, resources.NextExpiry());
  EXPECT_TRUE(resources.TakeExpired(20 * kSecond - 1).empty());
  EXPECT_EQ((Locations{Usn(3), Usn(1)}), resources.TakeExpired(30 * kSecond));
  EXPECT_EQ(nullptr, resources.LocationsOf(Usn(3)));
  EXPECT_EQ(40 * kSecond, resources.NextExpiry());
  EXPECT_EQ(Locations{Usn(2)}, resources.TakeExpired(50 * kSecond));
  EXPECT_EQ(SsdpResources::Never, resources.NextExpiry());
}

TEST(SsdpResourcesTest, AForgottenResourceNeverExpiresAndComesBackAsNew) {
  SsdpResources resources;
  resources.Hear(Usn(1), Usn(1), {"http://a/1.xml"}, 10 * kSecond);
  EXPECT_TRUE(resources.Forget(Usn(1)));
  EXPECT_FALSE(resources.Forget(Usn(1)));
  EXPECT_TRUE(resources.TakeExpired(20 * kSecond).empty());
  EXPECT_EQ(Heard::New, resources.Hear(Usn(1), Usn(1), {"http://a/1.xml"}, 30 * kSecond));
}

TEST(SsdpResourcesTest, AllResourcesAreTakenWithTheUsnsTheyWereHeardAs) {
  SsdpResources resources;
  // A versioned target keys a resource by its USN without the version.
  resources.Hear("uuid:a::urn:x:device:Y", "uuid:a::urn:x:device:Y:1", {"http://a/1.xml"}, kSecond);
  resources.Hear("uuid:a::urn:x:device:Y", "uuid:a::urn:x:device:Y:2", {"http://b/1.xml"}, kSecond);
  resources.Hear(Usn(2), Usn(2), {"http://a/2.xml"}, 2 * kSecond);
  EXPECT_EQ((Locations{"uuid:a::urn:x:device:Y:2", Usn(2)}), resources.TakeAll());
  EXPECT_EQ(0u, resources.Count());
  EXPECT_EQ(SsdpResources::Never, resources.NextExpiry());
}

}  // namespace
