// SsdpBrowser: the resource tracking of one GSSDP resource browser (a control point
// of the search), done by the component in place of GSSDP.
//
// GSSDP keeps a GLib timer source for every resource a browser tracks, for its
// max-age, and the main loop looks at every source at each turn: with thousands of
// devices, every SSDP message would cost a walk over thousands of timers. This
// object tracks the resources with one timer for all (SsdpResources) and reports them
// through the browser's own signals, as GSSDP does:
//   - an ssdp:alive or a search answer for the browser's target (the same matching,
//     versions included) with a USN and a location (LOCATION, or AL) makes a resource
//     not tracked yet available ("resource-available" with its locations), and keeps
//     a tracked one for its max-age (Cache-Control max-age, else until Expires, else
//     1800 seconds) from then on;
//   - heard at other locations, a tracked resource is reported unavailable and
//     available again at the new ones, within the same call;
//   - ssdp:byebye, its max-age passing, and the browser's deactivation report it
//     unavailable ("resource-unavailable").
// Messages are heard while the browser is active, through its client's
// "message-received" signal, after the handlers connected before this object was
// made (a handler that stops the emission keeps the message from it). GSSDP's own
// handler of the browser is blocked (SilenceTracking): the browser still sends its
// searches, and tracks nothing itself.
//
// Component thread only. The object must not outlive `browser`; its handlers are
// disconnected when it goes.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SSDPBROWSER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SSDPBROWSER_H_

#include <libgssdp/gssdp.h>
#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/SsdpResources.h"

class SsdpBrowser {
 public:
  // Takes over the tracking of `browser`, which must not be active yet.
  explicit SsdpBrowser(GSSDPResourceBrowser* browser);
  ~SsdpBrowser();
  SsdpBrowser(const SsdpBrowser&) = delete;
  SsdpBrowser& operator=(const SsdpBrowser&) = delete;

  // How many resources became available so far (a move is not counted).
  uint64_t Discovered() const { return discovered_; }

  // Reports every resource tracked unavailable (the browser is being disposed while
  // still tracking some).
  void Clear();
  // Forgets every resource tracked without a word, for a browser no one listens to
  // any more; what it held is handed over whole.
  ComponentThread::Remains Forget();

  // Keeps GSSDP from tracking resources for `browser`: its handler of its client's
  // messages is blocked. The browser only sends its searches then.
  static void SilenceTracking(GSSDPResourceBrowser* browser);

  // Whether an ST or NT header `heard` names what `target` looks for: everything for
  // "ssdp:all"; for a target ending in a version ("urn:...:MediaServer:2") the same
  // name in any version from that one up; else a text that holds the target (as
  // GSSDP matches).
  static bool TargetMatches(const std::string& target, const char* heard);

  // The expiry of a resource described by `headers` heard at `now` (monotonic
  // microseconds): Cache-Control's max-age, else the time left until Expires, else
  // the SSDP default of 1800 seconds.
  static int64_t ExpiryOf(SoupMessageHeaders* headers, int64_t now);

 private:
  static void OnMessage(GSSDPClient* client, const char* from, guint port, int type,
                        SoupMessageHeaders* headers, gpointer self);
  static void OnActive(GObject* browser, GParamSpec* property, gpointer self);
  static gboolean OnExpiry(GSource* source, GSourceFunc callback, gpointer self);

  void Available(SoupMessageHeaders* headers);
  void Unavailable(SoupMessageHeaders* headers);
  // Emits "resource-unavailable" for each of `usns`, as long as the browser stays
  // active (a handler may stop it).
  void ReportGone(const std::vector<std::string>& usns, bool whileActive);
  void EmitAvailable(const std::string& usn, const std::vector<std::string>& locations);
  void EmitUnavailable(const std::string& usn);
  std::string KeyOf(const std::string& usn) const;
  void ScheduleExpiry();

  GSSDPResourceBrowser* browser_;
  GObjectRef<GSSDPClient> client_;
  std::string target_;
  bool versionedTarget_ = false;
  gulong messageHandler_ = 0;
  gulong activeHandler_ = 0;
  GSource* expiry_ = nullptr;
  SsdpResources resources_;
  uint64_t discovered_ = 0;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SSDPBROWSER_H_
