// CpSearch: the finder's asynchronous search, one GUPnP control point per context.
//
// Begin starts a control point for the search target on every context, and on every
// context added later: a CpControlPoint, which loads descriptions through the
// finder's DescriptionLoader and only from a location on the network of its context.
// A device is announced (DeviceAppeared with its root UDN) when its description has
// been loaded on the first context that sees it, and is
// withdrawn (DeviceDisappeared) when the last context that saw it loses it (ssdp:byebye,
// expiry, or the interface going away). So a device reachable on two interfaces is
// reported once.
//
// Sightings are counted by SightingBook. A sighting on a context whose network holds
// the device's address (the host of its description URL) is a home sighting; other
// contexts' sightings are ignored while some context is on that network (the device
// answers searches that reach it from other interfaces of this machine, but says
// byebye on its own network only) and count as foreign otherwise. (A control point
// loads no location off its own network, so every sighting it reports is a home one
// now; the foreign rules stay for a component that admits such locations.) A device
// leaves with its last home sighting. A home control point that only had the device's SSDP
// announcement, its description still loading, reports the byebye it hears too.
//
// Before GSSDP sees an SSDP message, NewDeviceGate decides whether an alive or a
// search answer naming a root device not yet tracked may pass: per sender at a rate
// and up to a number of devices, and up to a total for the search. A refused message
// is dropped (GSSDP never tracks it, nothing is fetched), and the first refusal of a
// sender is logged (see QuietLog).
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
// active (byebye, expiry, the search's cache refresh, a move) is only noted, and is
// settled by an idle source of high priority once the message or timer behind it has
// been handled; the USN's return on the same control point cancels it meanwhile. The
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
// End disconnects the signal handlers first and only then deactivates the control
// points (deactivation withdraws every device GUPnP knows), so no event follows it.
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DescriptionLoader.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/LateAnswerFilter.h"
#include "components/controlpoint/NewDeviceGate.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"
#include "components/controlpoint/SightingBook.h"
#include "platform/Platform.h"

class EventConnectionPoint;

class CpSearch : public CpContexts::Observer {
 public:
  // `contexts` and `events` outlive the search; the control points load descriptions
  // through `loader` (CpControlPoint).
  CpSearch(CpContexts* contexts, EventConnectionPoint* events,
           std::weak_ptr<DescriptionLoader> loader, const ComponentLimits& limits);
  ~CpSearch();
  CpSearch(const CpSearch&) = delete;
  CpSearch& operator=(const CpSearch&) = delete;

  // The devices announced from now on are handed to `prefetch` (which outlives the
  // search; null: none), and those withdrawn taken back.
  void SetPrefetch(ProtocolInfoPrefetch* prefetch) { prefetch_ = prefetch; }

  // S_OK; E_UNEXPECTED while a search runs.
  HRESULT Begin(const std::string& target);
  // S_OK; E_UNEXPECTED when no search runs.
  HRESULT Again();
  // S_OK, also when no search runs.
  HRESULT End();
  // A new reference to the device proxy of the running search whose UDN is `udn`;
  // empty when there is none.
  GObjectRef<GUPnPDeviceProxy> Lookup(const std::string& udn) const;

  void ContextAdded(GUPnPContext* context) override;
  void ContextRemoved(GUPnPContext* context) override;

 private:
  struct Point;

  void StartPoint(GUPnPContext* context);
  void StopPoint(Point* point, bool withEvents);
  static void StopExtraBrowser(Point* point);
  static gboolean OnExtraBrowserDone(gpointer point);
  static void OnAvailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy, gpointer self);
  static void OnUnavailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy,
                            gpointer self);
  void DeviceSeen(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy);
  void DeviceLost(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy);
  // Raise DeviceAppeared and DeviceDisappeared, telling the prefetch first.
  void Appeared(GUPnPDeviceProxy* proxy, const std::string& udn);
  void Disappeared(const std::string& udn);
  // The announcement of `usn` went on `controlPoint` (SSDP level: byebye, expiry, a
  // move), or came (back).
  static void OnResourceGone(GSSDPResourceBrowser* browser, const char* usn, gpointer self);
  static void OnResourceBack(GSSDPResourceBrowser* browser, const char* usn, gpointer locations,
                             gpointer self);
  // Every SSDP message heard on a context of the search, before GSSDP handles it:
  // byebyes, alives and search answers feed `lateAnswers_`.
  static void OnMessage(GSSDPClient* client, const char* from, guint port, int type,
                        SoupMessageHeaders* headers, gpointer self);
  // Notes the message's sender for the client's control point, and whether the
  // message may reach GSSDP (NewDeviceGate).
  bool Admits(GSSDPClient* client, const char* from, int type, SoupMessageHeaders* headers,
              const char* usn);
  // `udn` is no longer held on `context`: the proxy its control point already has
  // counts as a sighting now.
  void OfferHeldDevice(GUPnPContext* context, const std::string& udn);
  // Counts the loss of `udn`'s announcement on `controlPoint`.
  void AnnouncementGone(GUPnPControlPoint* controlPoint, const std::string& udn);
  // Losses on a control point that is not being deactivated wait in `losses_` for
  // SettleLosses.
  bool IsStopping(GUPnPControlPoint* controlPoint) const;
  void NoteLoss(GUPnPControlPoint* controlPoint, const std::string& udn);
  void CancelLoss(GUPnPControlPoint* controlPoint, const std::string& udn);
  static gboolean OnSettle(gpointer self);
  void SettleLosses();
  void StopSettling();
  // The device proxy `controlPoint` holds for the root device `udn`; null when none.
  static GUPnPDeviceProxy* ProxyOf(GUPnPControlPoint* controlPoint, const std::string& udn);
  // Whether `controlPoint` is on the network of the address `host`, and whether any
  // context is.
  static bool IsHome(GUPnPControlPoint* controlPoint, const std::string& host);
  bool AnyContextHolds(const std::string& host) const;

  CpContexts* contexts_;
  EventConnectionPoint* events_;
  std::weak_ptr<DescriptionLoader> loader_;
  ProtocolInfoPrefetch* prefetch_ = nullptr;
  bool searching_;
  std::string target_;
  std::vector<std::unique_ptr<Point>> points_;
  // The control point StopPoint is deactivating, while it does, and a token that
  // tells StopPoint whether an event meanwhile destroyed this object.
  GSSDPResourceBrowser* stopping_ = nullptr;
  std::shared_ptr<bool> alive_;
  SightingBook sightings_;
  LateAnswerFilter lateAnswers_;
  NewDeviceGate newDevices_;
  // A reference keeps each control point, the book's key, from being reused.
  struct Loss {
    GObjectRef<GUPnPControlPoint> controlPoint;
    std::string udn;
  };
  std::vector<Loss> losses_;
  GSource* settle_ = nullptr;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_
