// How the search counts what GSSDP and GUPnP report (the contract is CpSearch.h).
//
// Each context has a CpControlPoint, which loads descriptions through the finder's
// DescriptionLoader and only from a location on the network of its context; a device
// reachable on two interfaces is so seen twice and reported once.
//
// Sightings are counted by SightingBook. A control point loads no location off the
// network of its context, so it sees a device only on the device's own network, where
// the device says byebye; the device leaves with its last sighting.
//
// Before GSSDP sees an SSDP message, NewDeviceAdmission decides whether an alive or a
// search answer naming a root device not yet tracked may pass: per sender at a rate
// and up to a number of devices, and up to totals for the search. A message that may
// not pass yet waits, and reaches GSSDP when its turn comes; a device whose
// description cannot be loaded is made to leave GSSDP again. The control points
// report their failed loads, and the search what GSSDP tracks and what it confirms.
//
// A device that said byebye may still send answers to searches it heard before;
// LateAnswerFilter holds such a device back until it announces itself again, so a
// device that left is not brought back by them.
//
// A device that stays on the network while its description URL changes (it answers
// searches with one address and announces another, has several, or got a new one) is
// not withdrawn. GSSDP reports such a move as the USN leaving and, within the same
// call, coming back at the new location (resource-unavailable, then
// resource-available); GUPnP drops the device proxy on the first and loads the
// description afresh on the second. So a loss reported while a control point is
// active (byebye, expiry, the search's cache refresh, a move) is only noted
// (PendingLosses), and is settled by an idle source of high priority once the message or timer
// behind it has been handled; the USN's return on the same control point cancels it meanwhile. The
// moved sighting stays (SightingBook::Moved), and once the new description has loaded
// the device is announced again (DeviceAppeared), once per new location however many
// control points follow the move. The library handles that as an update and records
// the new description URL and address, which its connection checks load. Byebye and
// expiry are so reported one main-loop turn after GSSDP saw them; a control point
// being deactivated settles its losses at once.
//
// Again sends the search once more on every context: GSSDP's own rescan refuses for
// some seconds after a search started, so a short-lived extra resource browser for
// the target is activated on each context's client; the answers reach the control
// point of that client. While such a browser is alive (its three M-SEARCHes take
// about a second), further calls are folded into it, which keeps the component well
// within the DLNA limit of ten M-SEARCHes per 200 ms on an interface.
//
// A search whose answers overflowed a context's search socket (the kernel dropped
// datagrams on it within the round's window) is sent again on that context, with a
// larger MX, by an extra browser as above (FollowUpRounds, SearchRounds).
//
// A device that stops answering without a byebye (PresenceWatch) is withdrawn by a
// byebye of the search's own making handed to GSSDP on every context, so that GSSDP
// and GUPnP forget it (and take it as a new device when it comes back) and its loss is
// counted as any other. A byebye from an address the device was never heard from
// never reaches GSSDP; the device is checked instead.
//
// End disconnects the signal handlers first and makes each control point forget its
// devices without a word before deactivating it, so no event follows it; the control
// points and the device proxies, with their descriptions, are handed over to be
// dropped later a few hundred a turn (SetRetirement), so that ending a search of
// thousands of devices takes no longer than ending one of a few.
#include "components/controlpoint/CpSearch.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "components/controlpoint/CpControlPoint.h"
#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/FollowUpRounds.h"
#include "components/controlpoint/MadeUpByebye.h"
#include "components/controlpoint/SearchIntervalSetting.h"
#include "components/controlpoint/SsdpBrowser.h"
#include "components/controlpoint/SsdpMessageKind.h"

namespace {

// Long enough for a resource browser's three M-SEARCHes (0, 500 and 1000 ms after
// activation), short of its cache refresh five seconds later.
constexpr guint ExtraBrowserLifetimeMs = 1500;

// The MX of the searches, as GSSDP's browsers send them; follow-ups raise it
// (SearchRounds).
constexpr unsigned DefaultMx = 3;

// The device part of a USN ("uuid:...::upnp:rootdevice").
std::string UdnOfUsn(const char* usn) {
  std::string udn(usn, strnlen(usn, 512));
  size_t separator = udn.find("::");
  if (separator != std::string::npos) udn.resize(separator);
  return udn;
}

bool IsByebye(SoupMessageHeaders* headers) {
  const char* nts = soup_message_headers_get_one(headers, "NTS");
  return nts != nullptr && strcmp(nts, "ssdp:byebye") == 0;
}

// The checks of devices that went quiet are one source of the description loader's,
// as bounded as the fetches for one SSDP sender.
PresenceRules::Timing PresenceTiming(const ComponentLimits& limits) {
  PresenceRules::Timing timing;
  timing.checksInFlight = limits.fetchesPerSource;
  return timing;
}

}  // namespace

struct CpSearch::Point {
  GUPnPContext* context = nullptr;
  gulong messageHandler = 0;
  GObjectRef<GUPnPControlPoint> controlPoint;
  GObjectRef<GSSDPResourceBrowser> extraBrowser;
  GSource* extraTimer = nullptr;
  std::unique_ptr<FollowUpRounds> followUps;
};

CpSearch::CpSearch(CpContexts* contexts, EventConnectionPoint* events,
                   std::weak_ptr<DescriptionLoader> loader, const ComponentLimits& limits)
    : contexts_(contexts),
      loader_(std::move(loader)),
      searching_(false),
      alive_(std::make_shared<bool>(true)),
      announcements_(events),
      newDevices_(std::string(), limits),
      presence_(this, loader_, PresenceTiming(limits)) {
  contexts_->AddObserver(this);
}

CpSearch::~CpSearch() {
  // A sink may release the finder inside an event of a control point being stopped;
  // its remaining departures must not reach this object.
  if (stopping_ != nullptr) g_signal_handlers_disconnect_by_data(stopping_, this);
  End();
  contexts_->RemoveObserver(this);
}

HRESULT CpSearch::Begin(const std::string& target) {
  if (searching_) return E_UNEXPECTED;
  searching_ = true;
  target_ = target;
  newDevices_.SetTarget(target);
  for (GUPnPContext* context : contexts_->All()) StartPoint(context);
  presence_.Start(SearchIntervalSetting::Read());
  // The control points' activation sent the search on every context known.
  if (!points_.empty()) presence_.SearchSent();
  return S_OK;
}

HRESULT CpSearch::Again() {
  if (!searching_) return E_UNEXPECTED;
  bool sent = false;
  for (const std::unique_ptr<Point>& point : points_) {
    if (!SendOn(point.get(), DefaultMx)) continue;
    sent = true;
    point->followUps->Sent(DefaultMx);
  }
  if (sent) presence_.SearchSent();
  return S_OK;
}

bool CpSearch::SendOn(Point* point, unsigned mx) {
  if (point->extraBrowser) return false;
  point->extraBrowser = GObjectRef<GSSDPResourceBrowser>::Adopt(
      gssdp_resource_browser_new(GSSDP_CLIENT(point->context), target_.c_str()));
  // Its answers reach the control point; it need not track them itself.
  SsdpBrowser::SilenceTracking(point->extraBrowser.Get());
  gssdp_resource_browser_set_mx(point->extraBrowser.Get(), mx);
  gssdp_resource_browser_set_active(point->extraBrowser.Get(), TRUE);
  point->extraTimer = g_timeout_source_new(ExtraBrowserLifetimeMs);
  g_source_set_callback(point->extraTimer, &CpSearch::OnExtraBrowserDone, point, nullptr);
  g_source_attach(point->extraTimer, g_main_context_get_thread_default());
  return true;
}

HRESULT CpSearch::End() {
  searching_ = false;
  presence_.Stop();
  std::vector<std::unique_ptr<Point>> points;
  points.swap(points_);
  std::vector<ComponentThread::Remains> retired;
  for (const std::unique_ptr<Point>& point : points) RetirePoint(point.get(), &retired);
  StopSettling();
  losses_.Clear();
  announcements_.Clear();
  // What the search counted of thousands of devices goes with them.
  retired.push_back(ComponentThread::Whole(std::move(sightings_)));
  sightings_.Clear();
  lateAnswers_.Clear();
  newDevices_.Clear();
  if (retire_) {
    retire_(std::move(retired));
  } else {
    for (ComponentThread::Remains& remains : retired) {
      while (remains(SIZE_MAX)) {
      }
    }
  }
  return S_OK;
}

GObjectRef<GUPnPDeviceProxy> CpSearch::Lookup(const std::string& udn) const {
  if (!sightings_.IsPresent(udn)) return GObjectRef<GUPnPDeviceProxy>();
  for (const std::unique_ptr<Point>& point : points_) {
    if (!sightings_.Sees(udn, point->controlPoint.Get())) continue;
    GUPnPDeviceProxy* proxy = ProxyOf(point->controlPoint.Get(), udn);
    if (proxy != nullptr) return GObjectRef<GUPnPDeviceProxy>::Share(proxy);
  }
  return GObjectRef<GUPnPDeviceProxy>();
}

GUPnPDeviceProxy* CpSearch::ProxyOf(GUPnPControlPoint* controlPoint, const std::string& udn) {
  return CpControlPoint::Find(controlPoint, udn);
}

void CpSearch::ContextAdded(GUPnPContext* context) {
  if (searching_) StartPoint(context);
}

void CpSearch::ContextRemoved(GUPnPContext* context) {
  auto found = std::find_if(
      points_.begin(), points_.end(),
      [context](const std::unique_ptr<Point>& point) { return point->context == context; });
  if (found == points_.end()) return;
  newDevices_.ClientGone(GSSDP_CLIENT(context));
  std::unique_ptr<Point> point = std::move(*found);
  points_.erase(found);
  // The devices of this interface are withdrawn through the usual count: those also
  // seen elsewhere stay.
  StopPoint(point.get());
}

void CpSearch::StartPoint(GUPnPContext* context) {
  auto point = std::make_unique<Point>();
  point->context = context;
  // Connected ahead of the control point's own handler, which the browser connects
  // when it is created: a message is judged before GSSDP acts on it.
  point->messageHandler =
      g_signal_connect(context, "message-received", G_CALLBACK(&CpSearch::OnMessage), this);
  point->controlPoint = CpControlPoint::Create(context, target_, loader_);
  g_signal_connect(point->controlPoint.Get(), "device-proxy-available",
                   G_CALLBACK(&CpSearch::OnAvailable), this);
  g_signal_connect(point->controlPoint.Get(), "device-proxy-unavailable",
                   G_CALLBACK(&CpSearch::OnUnavailable), this);
  g_signal_connect(point->controlPoint.Get(), "resource-unavailable",
                   G_CALLBACK(&CpSearch::OnResourceGone), this);
  g_signal_connect(point->controlPoint.Get(), "resource-available",
                   G_CALLBACK(&CpSearch::OnResourceBack), this);
  CpControlPoint::SetLoadFailureHandler(
      point->controlPoint.Get(), [this](GUPnPControlPoint* controlPoint, const std::string& usn,
                                        const std::string& location, bool anotherTry) {
        newDevices_.LoadFailed(controlPoint, usn, UdnOfUsn(usn.c_str()), location, anotherTry);
      });
  GSSDPResourceBrowser* browser = GSSDP_RESOURCE_BROWSER(point->controlPoint.Get());
  Point* started = point.get();
  point->followUps = std::make_unique<FollowUpRounds>(
      contexts_->ReaderOf(context), point->controlPoint.Get(),
      [this, started](unsigned mx) { return SendOn(started, mx); });
  points_.push_back(std::move(point));
  gssdp_resource_browser_set_active(browser, TRUE);
  started->followUps->Sent(gssdp_resource_browser_get_mx(browser));
}

void CpSearch::DetachPoint(Point* point) {
  point->followUps.reset();
  StopExtraBrowser(point);
  g_signal_handler_disconnect(point->context, point->messageHandler);
  lateAnswers_.Forget(point->context);
}

void CpSearch::StopPoint(Point* point) {
  DetachPoint(point);
  GSSDPResourceBrowser* browser = GSSDP_RESOURCE_BROWSER(point->controlPoint.Get());
  // Deactivation withdraws every device the control point knows; with the handlers
  // still connected that is counted as their departure from this interface.
  std::weak_ptr<bool> alive = alive_;
  stopping_ = browser;
  gssdp_resource_browser_set_active(browser, FALSE);
  if (!alive.expired()) {
    stopping_ = nullptr;
    g_signal_handlers_disconnect_by_data(browser, this);
  }
  point->controlPoint.Reset();
}

void CpSearch::RetirePoint(Point* point, std::vector<ComponentThread::Remains>* retired) {
  DetachPoint(point);
  GUPnPControlPoint* controlPoint = point->controlPoint.Get();
  g_signal_handlers_disconnect_by_data(controlPoint, this);
  for (ComponentThread::Remains& remains : CpControlPoint::Retire(controlPoint)) {
    retired->push_back(std::move(remains));
  }
  // Nothing is tracked any more: the deactivation reports nothing.
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(controlPoint), FALSE);
  retired->push_back(ComponentThread::Whole(std::move(point->controlPoint)));
}

void CpSearch::StopExtraBrowser(Point* point) {
  if (point->extraTimer != nullptr) {
    g_source_destroy(point->extraTimer);
    g_source_unref(point->extraTimer);
    point->extraTimer = nullptr;
  }
  if (point->extraBrowser) {
    gssdp_resource_browser_set_active(point->extraBrowser.Get(), FALSE);
    point->extraBrowser.Reset();
  }
}

gboolean CpSearch::OnExtraBrowserDone(gpointer point) {
  StopExtraBrowser(static_cast<Point*>(point));
  return G_SOURCE_REMOVE;
}

void CpSearch::OnAvailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy,
                           gpointer self) {
  static_cast<CpSearch*>(self)->DeviceSeen(controlPoint, proxy);
}

void CpSearch::OnUnavailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy,
                             gpointer self) {
  static_cast<CpSearch*>(self)->DeviceLost(controlPoint, proxy);
}

void CpSearch::DeviceSeen(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy) {
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy));
  if (udn == nullptr) return;
  newDevices_.Confirmed(udn);
  if (lateAnswers_.IsHeld(gupnp_control_point_get_context(controlPoint), udn)) return;
  const char* url = gupnp_device_info_get_location(GUPNP_DEVICE_INFO(proxy));
  std::string location = url != nullptr ? url : "";
  std::string host = DeviceUrl::HostOf(location);
  // GUPnP offers a proxy again to a control point that still sees the device only when
  // the device moved. Several control points may follow one move; the library hears
  // of it once.
  if (sightings_.Sees(udn, controlPoint)) {
    if (sightings_.Moved(udn, controlPoint, host, location)) Appeared(proxy, udn);
    return;
  }
  if (sightings_.Seen(udn, controlPoint, host, location)) Appeared(proxy, udn);
}

void CpSearch::SetPrefetch(ProtocolInfoPrefetch* prefetch) {
  prefetch_ = prefetch;
  announcements_.SetPrefetch(prefetch);
}

void CpSearch::Appeared(GUPnPDeviceProxy* proxy, const std::string& udn) {
  // The ConnectionManagers are asked before the library hears of the device.
  const char* location = gupnp_device_info_get_location(GUPNP_DEVICE_INFO(proxy));
  presence_.Appeared(udn, location != nullptr ? location : "", CpControlPoint::SenderOf(proxy));
  announcements_.Appeared(proxy, udn);
}

void CpSearch::Disappeared(const std::string& udn) {
  if (prefetch_ != nullptr) prefetch_->Forget(udn);
  presence_.Left(udn);
  announcements_.Disappeared(udn);
}

void CpSearch::DeviceLost(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy) {
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy));
  if (udn == nullptr) return;
  if (!IsStopping(controlPoint)) {
    NoteLoss(controlPoint, udn);
    return;
  }
  if (sightings_.Lost(udn, controlPoint)) Disappeared(udn);
}

void CpSearch::OnResourceGone(GSSDPResourceBrowser* browser, const char* usn, gpointer self) {
  if (usn == nullptr) return;
  auto* search = static_cast<CpSearch*>(self);
  search->newDevices_.Gone(UdnOfUsn(usn));
  GUPnPControlPoint* controlPoint = GUPNP_CONTROL_POINT(browser);
  if (search->IsStopping(controlPoint)) {
    search->AnnouncementGone(controlPoint, UdnOfUsn(usn));
  } else {
    search->NoteLoss(controlPoint, UdnOfUsn(usn));
  }
}

void CpSearch::OnResourceBack(GSSDPResourceBrowser* browser, const char* usn, gpointer,
                              gpointer self) {
  if (usn == nullptr) return;
  auto* search = static_cast<CpSearch*>(self);
  const std::string udn = UdnOfUsn(usn);
  search->newDevices_.Tracked(udn);
  GUPnPControlPoint* controlPoint = GUPNP_CONTROL_POINT(browser);
  // A late answer read in the same turn as the byebye before it (they come on two
  // sockets) brings the USN back too; the device is held, so its loss stands.
  if (search->lateAnswers_.IsHeld(gupnp_control_point_get_context(controlPoint), udn)) return;
  search->CancelLoss(controlPoint, udn);
}

void CpSearch::OnMessage(GSSDPClient* client, const char* from, guint port, int type,
                         SoupMessageHeaders* headers, gpointer self) {
  auto* search = static_cast<CpSearch*>(self);
  // A byebye the admission made up for GSSDP alone, and the search's own (Vanished).
  if (search->newDevices_.IsOwnMessage() || search->withdrawing_) return;
  const char* usn = soup_message_headers_get_one(headers, "USN");
  if (usn != nullptr && !search->HearsFrom(from, type, headers, UdnOfUsn(usn))) {
    g_signal_stop_emission_by_name(client, "message-received");
    return;
  }
  if (!search->Admits(client, from, port, type, headers, usn)) {
    // GSSDP never sees the message: the device is not tracked, nor its description
    // loaded.
    g_signal_stop_emission_by_name(client, "message-received");
    return;
  }
  if (usn == nullptr) return;
  const std::string udn = UdnOfUsn(usn);
  bool released = false;
  if (type == SsdpSearchAnswer) {
    released = search->lateAnswers_.Answer(client, udn, search->newDevices_.HeardAt());
  } else if (type == SsdpAnnouncement) {
    const char* nts = soup_message_headers_get_one(headers, "NTS");
    if (nts != nullptr && strcmp(nts, "ssdp:byebye") == 0) {
      search->newDevices_.Byebye(client, udn);
      search->lateAnswers_.Byebye(client, udn, search->newDevices_.HeardAt());
    } else if (nts != nullptr && strcmp(nts, "ssdp:alive") == 0) {
      released = search->lateAnswers_.Alive(client, udn);
    }
  }
  if (released) search->OfferHeldDevice(GUPNP_CONTEXT(client), udn);
}

bool CpSearch::HearsFrom(const char* from, int type, SoupMessageHeaders* headers,
                         const std::string& udn) {
  const std::string sender = from != nullptr ? from : "";
  if (type == SsdpAnnouncement && IsByebye(headers)) return presence_.TakesByebye(udn, sender);
  if (type == SsdpSearchAnswer || type == SsdpAnnouncement) presence_.Heard(udn, sender);
  return true;
}

void CpSearch::Vanished(const std::string& udn) {
  // GSSDP keys a resource by the USN it heard: "uuid:X::upnp:rootdevice" as devices
  // write it, or a bare "uuid:X" from a few; a byebye for a USN it does not hold is
  // ignored.
  withdrawing_ = true;
  for (const std::string& usn : {udn + "::" + target_, udn}) {
    for (const std::unique_ptr<Point>& point : points_)
      MadeUpByebye::Hand(point->context, target_, usn);
  }
  withdrawing_ = false;
}

bool CpSearch::Admits(GSSDPClient* client, const char* from, guint port, int type,
                      SoupMessageHeaders* headers, const char* usn) {
  for (const std::unique_ptr<Point>& point : points_) {
    if (GSSDP_CLIENT(point->context) == client) {
      CpControlPoint::NoteSender(point->controlPoint.Get(), from);
    }
  }
  // Only what makes GSSDP track a new resource is gated: an ssdp:alive or a search
  // answer for the search's target.
  if (usn == nullptr) return true;
  return newDevices_.Admits(client, from, port, type, headers, UdnOfUsn(usn));
}

void CpSearch::OfferHeldDevice(GUPnPContext* context, const std::string& udn) {
  for (const std::unique_ptr<Point>& point : points_) {
    if (point->context != context) continue;
    // Without a proxy the description is still loading; its arrival is a sighting.
    GUPnPDeviceProxy* proxy = ProxyOf(point->controlPoint.Get(), udn);
    if (proxy != nullptr) DeviceSeen(point->controlPoint.Get(), proxy);
    return;
  }
}

void CpSearch::AnnouncementGone(GUPnPControlPoint* controlPoint, const std::string& udn) {
  if (sightings_.Sees(udn, controlPoint)) {
    // A control point that has the device's proxy reports its loss itself; one still
    // loading the description of a moved device has none.
    if (ProxyOf(controlPoint, udn) != nullptr) return;
    if (sightings_.Lost(udn, controlPoint)) Disappeared(udn);
  }
}

bool CpSearch::IsStopping(GUPnPControlPoint* controlPoint) const {
  return stopping_ == GSSDP_RESOURCE_BROWSER(controlPoint);
}

void CpSearch::NoteLoss(GUPnPControlPoint* controlPoint, const std::string& udn) {
  losses_.Note(GObjectRef<GUPnPControlPoint>::Share(controlPoint), udn);
  if (settle_ != nullptr) return;
  // Ahead of the next SSDP message, once the one that caused the loss is handled.
  settle_ = g_idle_source_new();
  g_source_set_priority(settle_, G_PRIORITY_HIGH);
  g_source_set_callback(settle_, &CpSearch::OnSettle, this, nullptr);
  g_source_attach(settle_, g_main_context_get_thread_default());
}

void CpSearch::CancelLoss(GUPnPControlPoint* controlPoint, const std::string& udn) {
  losses_.Cancel(GObjectRef<GUPnPControlPoint>::Share(controlPoint), udn);
}

gboolean CpSearch::OnSettle(gpointer self) {
  auto* search = static_cast<CpSearch*>(self);
  search->StopSettling();
  search->SettleLosses();
  return G_SOURCE_REMOVE;
}

void CpSearch::SettleLosses() {
  // A sink may end the search or release the finder inside an event.
  std::weak_ptr<bool> alive = alive_;
  GObjectRef<GUPnPControlPoint> controlPoint;
  std::string udn;
  while (!alive.expired() && losses_.TakeFirst(&controlPoint, &udn)) {
    // GUPnP has dropped its proxy by now, so the loss counts as the announcement's.
    AnnouncementGone(controlPoint.Get(), udn);
  }
}

void CpSearch::StopSettling() {
  if (settle_ == nullptr) return;
  g_source_destroy(settle_);
  g_source_unref(settle_);
  settle_ = nullptr;
}
