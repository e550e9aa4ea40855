/*
 * Follows the resources one GSSDP browser looks for and reports their coming and going through
 * that browser's own signals. Messages enter at OnMessage, are matched against the target and go
 * to Available or Unavailable, which update resources_, set the single expiry source anew and only
 * then emit. OnExpiry and OnActive take out what has run out or is no longer wanted and report it
 * through ReportGone. Signal handlers may stop or release the browser, so the GLib callbacks hold
 * a reference to it while they emit.
 */
#include "components/controlpoint/SsdpBrowser.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "components/controlpoint/SsdpMessageKind.h"

namespace {

constexpr int64_t DefaultMaxAgeSeconds = 1800;

// Where the version of `target` begins ("urn:...:MediaServer:2": at the 2), or npos
// when it names none. A UDN's hexadecimal digits after "uuid:" are no version.
size_t VersionAt(const std::string& target) {
  // Only what follows the last colon counts: "upnp:rootdevice" has a letter there and so names no
  // version.
  const size_t last = target.rfind(':');
  if (last == std::string::npos || last + 1 >= target.size() ||
      !isdigit(static_cast<unsigned char>(target[last + 1]))) {
    return std::string::npos;
  }
  if (target.compare(0, 5, "uuid:") == 0 && last == 4) return std::string::npos;
  return last + 1;
}

// The locations a message names: its LOCATION, then those of its AL ("<uri><uri>").
std::vector<std::string> LocationsOf(SoupMessageHeaders* headers) {
  std::vector<std::string> locations;
  if (const char* location = soup_message_headers_get_one(headers, "Location")) {
    locations.emplace_back(location);
  }
  if (const char* al = soup_message_headers_get_one(headers, "AL")) {
    for (const char* start = strchr(al, '<'); start != nullptr && start[1] != 0;
         start = strchr(start, '<')) {
      ++start;
      const char* end = strchr(start, '>');
      if (end == nullptr) break;
      locations.emplace_back(start, end);
      // The search for the next '<' goes on from this '>', so "<a><b>" gives a and then b. An
      // unclosed '<' ends the loop, and the locations found before it are kept.
      start = end;
    }
  }
  return locations;
}

// The source that calls the browser back when the earliest expiry is due.
struct ExpirySource {
  // Has to stay the first member: g_source_new allocates the whole struct but returns a GSource
  // pointer, which is cast back to ExpirySource.
  GSource source;
  SsdpBrowser* browser;
};

}  // namespace

SsdpBrowser::SsdpBrowser(GSSDPResourceBrowser* browser)
    : browser_(browser),
      client_(GObjectRef<GSSDPClient>::Share(gssdp_resource_browser_get_client(browser))),
      target_(gssdp_resource_browser_get_target(browser)),
      versionedTarget_(VersionAt(target_) != std::string::npos) {
  SilenceTracking(browser);
  messageHandler_ = g_signal_connect(client_.Get(), "message-received",
                                     G_CALLBACK(&SsdpBrowser::OnMessage), this);
  activeHandler_ =
      g_signal_connect(browser, "notify::active", G_CALLBACK(&SsdpBrowser::OnActive), this);
  // With no prepare or check function the source fires by its ready time alone. That starts at -1,
  // so it sleeps until ScheduleExpiry sets a time. The table is static because GLib keeps the
  // pointer to it.
  static GSourceFuncs funcs = {nullptr, nullptr, &SsdpBrowser::OnExpiry, nullptr, nullptr, nullptr};
  expiry_ = g_source_new(&funcs, sizeof(ExpirySource));
  reinterpret_cast<ExpirySource*>(expiry_)->browser = this;
  g_source_attach(expiry_, g_main_context_get_thread_default());
}

SsdpBrowser::~SsdpBrowser() {
  // client_ holds its own reference, but browser_ is a plain pointer, so the browser must still
  // exist here.
  g_signal_handler_disconnect(client_.Get(), messageHandler_);
  g_signal_handler_disconnect(browser_, activeHandler_);
  // Unref alone would leave the source attached to its context, and it could then fire with a
  // pointer to a destroyed object.
  g_source_destroy(expiry_);
  g_source_unref(expiry_);
}

void SsdpBrowser::SilenceTracking(GSSDPResourceBrowser* browser) {
  // GSSDP connects its handler with the browser as the handler's data.
  g_signal_handlers_block_matched(gssdp_resource_browser_get_client(browser),
                                  GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                  g_signal_lookup("message-received", GSSDP_TYPE_CLIENT), 0,
                                  nullptr, nullptr, browser);
}

bool SsdpBrowser::TargetMatches(const std::string& target, const char* heard) {
  if (target == "ssdp:all") return true;
  const std::string text(heard);
  const size_t version = VersionAt(target);
  if (version == std::string::npos) return text.find(target) != std::string::npos;
  const std::string name = target.substr(0, version);
  const unsigned long wanted = strtoul(target.c_str() + version, nullptr, 10);
  // The first occurrence of the name that a digit follows decides; others are passed over.
  // Versions are compared as numbers: for a target ending in ":2", a heard ":10" matches and ":1"
  // does not.
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const char* digits = text.c_str() + at + name.size();
    if (isdigit(static_cast<unsigned char>(*digits))) return strtoul(digits, nullptr, 10) >= wanted;
  }
  return false;
}

int64_t SsdpBrowser::ExpiryOf(SoupMessageHeaders* headers, int64_t now) {
  int64_t seconds = DefaultMaxAgeSeconds;
  if (const char* control = soup_message_headers_get_one(headers, "Cache-Control")) {
    GSList* directives = soup_header_parse_list(control);
    for (GSList* item = directives; item != nullptr; item = item->next) {
      int maxAge = 0;
      // The spaces in the format match any amount of white space, none included, so "max-age=60"
      // and "max-age = 60" both give 60. A negative age ends the search too and leaves the default
      // in place.
      if (sscanf(static_cast<const char*>(item->data), "max-age = %d", &maxAge) == 1) {
        if (maxAge >= 0) seconds = maxAge;
        break;
      }
    }
    soup_header_free_list(directives);
  } else if (const char* expires = soup_message_headers_get_one(headers, "Expires")) {
    // Reached only when there is no Cache-Control header at all. Expires is a wall clock date
    // while `now` is monotonic, so only the difference is carried over, in whole seconds: 90.5
    // seconds left count as 90. A date that is past or cannot be read leaves the default.
    if (GDateTime* until = soup_date_time_new_from_http_string(expires)) {
      GDateTime* wallClock = g_date_time_new_now_utc();
      const GTimeSpan left = g_date_time_difference(until, wallClock);
      if (left > 0) seconds = left / G_USEC_PER_SEC;
      g_date_time_unref(wallClock);
      g_date_time_unref(until);
    }
  }
  return now + seconds * G_USEC_PER_SEC;
}

// Passes false because the browser may be inactive already, as it is when OnActive calls this;
// with true, ReportGone would return before its first report.
void SsdpBrowser::Clear() { ReportGone(resources_.TakeAll(), false); }

ComponentThread::Remains SsdpBrowser::Forget() {
  ComponentThread::Remains remains = ComponentThread::Whole(std::move(resources_));
  // A moved-from store is not to be relied on, so a fresh one takes its place before
  // ScheduleExpiry asks it for the next expiry.
  resources_ = SsdpResources();
  ScheduleExpiry();
  return remains;
}

void SsdpBrowser::OnMessage(GSSDPClient*, const char*, guint, int type, SoupMessageHeaders* headers,
                            gpointer self) {
  auto* browser = static_cast<SsdpBrowser*>(self);
  if (!gssdp_resource_browser_get_active(browser->browser_)) return;
  // A handler may drop the last reference to the browser, and with it this object.
  GObjectRef<GSSDPResourceBrowser> keep =
      GObjectRef<GSSDPResourceBrowser>::Share(browser->browser_);
  if (type == SsdpSearchAnswer) {
    const char* st = soup_message_headers_get_one(headers, "ST");
    if (st != nullptr && TargetMatches(browser->target_, st)) browser->Available(headers);
    return;
  }
  if (type != SsdpAnnouncement) return;
  const char* nt = soup_message_headers_get_one(headers, "NT");
  const char* nts = soup_message_headers_get_one(headers, "NTS");
  if (nt == nullptr || nts == nullptr || !TargetMatches(browser->target_, nt)) return;
  // Only the beginning of NTS is compared, so text after "ssdp:alive" does not matter. Any other
  // NTS value is ignored.
  if (strncmp(nts, "ssdp:alive", 10) == 0) {
    browser->Available(headers);
  } else if (strncmp(nts, "ssdp:byebye", 11) == 0) {
    browser->Unavailable(headers);
  }
}

void SsdpBrowser::OnActive(GObject*, GParamSpec*, gpointer self) {
  auto* browser = static_cast<SsdpBrowser*>(self);
  if (gssdp_resource_browser_get_active(browser->browser_)) return;
  GObjectRef<GSSDPResourceBrowser> keep =
      GObjectRef<GSSDPResourceBrowser>::Share(browser->browser_);
  browser->Clear();
}

gboolean SsdpBrowser::OnExpiry(GSource* source, GSourceFunc, gpointer) {
  SsdpBrowser* browser = reinterpret_cast<ExpirySource*>(source)->browser;
  // The time that fired is spent. ScheduleExpiry sets the next one after the reports, or leaves
  // the source asleep when nothing is due.
  g_source_set_ready_time(source, -1);
  GObjectRef<GSSDPResourceBrowser> keep =
      GObjectRef<GSSDPResourceBrowser>::Share(browser->browser_);
  browser->ReportGone(browser->resources_.TakeExpired(g_get_monotonic_time()), true);
  browser->ScheduleExpiry();
  return G_SOURCE_CONTINUE;
}

void SsdpBrowser::Available(SoupMessageHeaders* headers) {
  const char* usn = soup_message_headers_get_one(headers, "USN");
  if (usn == nullptr) return;
  std::vector<std::string> locations = LocationsOf(headers);
  if (locations.empty()) return;
  // Copied because Hear is given the vector itself by move, while the signal below still needs the
  // locations.
  const std::vector<std::string> announced = locations;
  const SsdpResources::Heard heard = resources_.Hear(KeyOf(usn), usn, std::move(locations),
                                                     ExpiryOf(headers, g_get_monotonic_time()));
  // Store and timer are up to date before the first signal goes out, so a handler that calls back
  // into this object finds them consistent.
  ScheduleExpiry();
  if (heard == SsdpResources::Heard::Refreshed) return;
  if (heard == SsdpResources::Heard::New) ++discovered_;
  // A missed byebye: the resource is reported gone and back, as GSSDP does.
  if (heard == SsdpResources::Heard::Moved) {
    EmitUnavailable(usn);
    // The handler just run may have deactivated the browser, which must then not be told of the
    // resource again.
    if (!gssdp_resource_browser_get_active(browser_)) return;
  }
  EmitAvailable(usn, announced);
}

void SsdpBrowser::Unavailable(SoupMessageHeaders* headers) {
  const char* usn = soup_message_headers_get_one(headers, "USN");
  // A byebye for a resource that is not tracked stays silent, so listeners hear of no loss without
  // an earlier arrival.
  if (usn == nullptr || !resources_.Forget(KeyOf(usn))) return;
  ScheduleExpiry();
  EmitUnavailable(usn);
}

void SsdpBrowser::ReportGone(const std::vector<std::string>& usns, bool whileActive) {
  for (const std::string& usn : usns) {
    // Asked again before each report, since the handler of the previous one may have stopped the
    // browser.
    if (whileActive && !gssdp_resource_browser_get_active(browser_)) return;
    EmitUnavailable(usn);
  }
}

void SsdpBrowser::EmitAvailable(const std::string& usn, const std::vector<std::string>& locations) {
  GList* list = nullptr;
  // Prepending from the back keeps the announced order without walking the list each time. The
  // nodes only borrow the strings, so the list is valid during the emission alone, and g_list_free
  // releases just the nodes.
  for (auto location = locations.rbegin(); location != locations.rend(); ++location) {
    list = g_list_prepend(list, const_cast<char*>(location->c_str()));
  }
  g_signal_emit_by_name(browser_, "resource-available", usn.c_str(), list);
  g_list_free(list);
}

void SsdpBrowser::EmitUnavailable(const std::string& usn) {
  g_signal_emit_by_name(browser_, "resource-unavailable", usn.c_str());
}

std::string SsdpBrowser::KeyOf(const std::string& usn) const {
  // A versioned target tracks a resource whatever version it announces.
  if (!versionedTarget_) return usn;
  // With a versioned target, "uuid:x::urn:y:MediaServer:1" and the same USN ending in ":2" share
  // the key "uuid:x::urn:y:MediaServer" and count as one resource.
  const size_t last = usn.rfind(':');
  return last != std::string::npos ? usn.substr(0, last) : usn;
}

void SsdpBrowser::ScheduleExpiry() {
  const int64_t next = resources_.NextExpiry();
  // Ready times are on the monotonic clock in microseconds, as the expiries are, so the value
  // passes unconverted; -1 turns the timer off.
  g_source_set_ready_time(expiry_, next == SsdpResources::Never ? -1 : next);
}
