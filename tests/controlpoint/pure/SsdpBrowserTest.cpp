// The component's own resource tracking in place of GSSDP's: which ST and NT values
// a search target takes, and how long an announcement holds. Its signals are those
// of the search tests (SearchTest, LocationChangeTest, LateAnswerTest).
#include <gtest/gtest.h>

#include <string>

#include "components/controlpoint/SsdpBrowser.h"

namespace {

// ExpiryOf takes and returns microseconds while max-age and the table below count seconds:
// max-age=120 heard at 1000 s must expire at 1120000000.
constexpr int64_t kSecond = 1000000;

// The number ending a URN target is a minimum version: MediaServer:2 takes 2 and 4 but not 1, nor
// a type whose version is empty after the colon. Other targets must be equal to what was heard,
// except ssdp:all, which takes the service type it is given.
TEST(SsdpBrowserTest, ATargetTakesWhatGssdpTakes) {
  struct Case {
    const char* target;
    const char* heard;
    bool taken;
  };
  const Case cases[] = {
      {"upnp:rootdevice", "upnp:rootdevice", true},
      {"upnp:rootdevice", "urn:schemas-upnp-org:device:MediaServer:1", false},
      {"ssdp:all", "urn:schemas-upnp-org:service:ConnectionManager:1", true},
      {"urn:schemas-upnp-org:device:MediaServer:2", "urn:schemas-upnp-org:device:MediaServer:2",
       true},
      {"urn:schemas-upnp-org:device:MediaServer:2", "urn:schemas-upnp-org:device:MediaServer:4",
       true},
      {"urn:schemas-upnp-org:device:MediaServer:2", "urn:schemas-upnp-org:device:MediaServer:1",
       false},
      {"urn:schemas-upnp-org:device:MediaServer:2",
       "urn:schemas-upnp-org:device:MediaServer:", false},
      {"urn:schemas-upnp-org:device:MediaServer:2", "urn:schemas-upnp-org:device:MediaRenderer:2",
       false},
      // A UDN's digits are not a version: the UDN itself is looked for.
      {"uuid:1234", "uuid:1234", true},
      {"uuid:1234", "uuid:1235", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.taken, SsdpBrowser::TargetMatches(test.target, test.heard))
        << test.target << " heard as " << test.heard;
  }
}

// A usable max-age decides even when Expires is present (90 s against ten minutes). Without
// Cache-Control, an Expires date still to come gives the time left. A negative max-age, a past or
// unreadable date, or no header at all gives 1800 s, whereas max-age=0 is taken literally.
TEST(SsdpBrowserTest, AnAnnouncementHoldsForItsMaxAgeOrUntilItExpires) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* later = g_date_time_add_seconds(now, 600);
  GDateTime* earlier = g_date_time_add_seconds(now, -600);
  char* inTenMinutes = soup_date_time_to_string(later, SOUP_DATE_HTTP);
  char* tenMinutesAgo = soup_date_time_to_string(earlier, SOUP_DATE_HTTP);
  struct Case {
    const char* cacheControl;
    const char* expires;
    // Bounds in seconds, both inclusive. They differ only for the future Expires date: its text
    // has whole seconds and the clock moves on before it is read, so slightly less than 600 s may
    // be left.
    int64_t lowest;
    int64_t highest;
  };
  const Case cases[] = {
      {"max-age=1800", nullptr, 1800, 1800},
      {"max-age = 120", nullptr, 120, 120},
      {"no-cache, max-age=60", nullptr, 60, 60},
      {"max-age=0", nullptr, 0, 0},
      {"max-age=-5", nullptr, 1800, 1800},
      {"no-cache", nullptr, 1800, 1800},
      {"max-age=90", inTenMinutes, 90, 90},
      {nullptr, inTenMinutes, 598, 600},
      {nullptr, tenMinutesAgo, 1800, 1800},
      {nullptr, "not a date", 1800, 1800},
      {nullptr, nullptr, 1800, 1800},
  };
  // An arbitrary instant, not the wall clock, so an Expires date has to be turned into time left
  // before it is added to this.
  const int64_t heardAt = 1000 * kSecond;
  for (const Case& test : cases) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // A null entry leaves the header out altogether, which is not the same as sending it empty.
    if (test.cacheControl != nullptr)
      soup_message_headers_append(headers, "Cache-Control", test.cacheControl);
    if (test.expires != nullptr) soup_message_headers_append(headers, "Expires", test.expires);
    const int64_t held = SsdpBrowser::ExpiryOf(headers, heardAt) - heardAt;
    EXPECT_GE(held, test.lowest * kSecond) << (test.cacheControl ? test.cacheControl : "") << " / "
                                           << (test.expires ? test.expires : "");
    EXPECT_LE(held, test.highest * kSecond) << (test.cacheControl ? test.cacheControl : "") << " / "
                                            << (test.expires ? test.expires : "");
    soup_message_headers_unref(headers);
  }
  // The table only borrows these two strings, so they are freed after the last case has run.
  g_free(inTenMinutes);
  g_free(tenMinutesAgo);
  g_date_time_unref(earlier);
  g_date_time_unref(later);
  g_date_time_unref(now);
}

}  // namespace
