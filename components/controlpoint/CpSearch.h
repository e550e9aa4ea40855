// CpSearch: the finder's asynchronous search, one GUPnP control point per context.
//
// Begin starts a control point for the search target on every context, and on every
// context added later; each loads descriptions through the finder's
// DescriptionLoader, only from a location on the network of its context. A root
// device is announced (DeviceAppeared with its UDN) once, when its description has
// been loaded on the first context that sees it and the GetProtocolInfo answers of its
// tree are settled (AnnouncementHold), and again once for each move to a new
// description URL; it is withdrawn (DeviceDisappeared) when the last context that saw
// it on its own network loses it (ssdp:byebye, expiry, the interface going away), one
// main-loop turn after GSSDP saw the loss; one that leaves before it was announced is
// not. A device that said byebye is not
// brought back by its late answers to earlier searches, and alives and answers of
// new devices are admitted per sender within the component's limits, those beyond
// them in their turn (NewDeviceAdmission). A device that vanishes without a byebye is
// checked and withdrawn the same way (PresenceWatch), and a byebye from an address the
// device was never heard from is only a reason to check it.
//
// Again sends the search once more on every context; calls while one is on its way
// (about a second) are folded into it. The search also sends it again of its own
// accord when none went out for the search interval (SearchIntervalSetting, read at
// Begin). A search whose answers overflowed a context's search socket is sent again
// there, with a larger MX (FollowUpRounds). End stops the search; no event follows
// it.
// Lookup gives the device proxy of a device the search announced.
//
// How GSSDP and GUPnP report what the search counts: CpSearch.cpp. Component thread
// only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/AnnouncementHold.h"
#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DescriptionLoader.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/LateAnswerFilter.h"
#include "components/controlpoint/NewDeviceAdmission.h"
#include "components/controlpoint/PendingLosses.h"
#include "components/controlpoint/PresenceWatch.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"
#include "components/controlpoint/SightingBook.h"
#include "platform/Platform.h"

class EventConnectionPoint;

class CpSearch : public CpContexts::Observer, public PresenceWatch::Search {
 public:
  // `contexts` and `events` outlive the search; the control points load descriptions
  // through `loader` (CpControlPoint).
  CpSearch(CpContexts* contexts, EventConnectionPoint* events,
           std::weak_ptr<DescriptionLoader> loader, const ComponentLimits& limits);
  ~CpSearch();
  CpSearch(const CpSearch&) = delete;
  CpSearch& operator=(const CpSearch&) = delete;

  // The devices found from now on are handed to `prefetch` (which outlives the search;
  // null: none) and announced once it has settled their trees, and those withdrawn
  // taken back.
  void SetPrefetch(ProtocolInfoPrefetch* prefetch);

  // What End hands over of the control points and devices it ends, whole, however
  // many there are: they no longer report anything, and are to be let go of when it
  // suits (ComponentThread::ReleaseInBulk). Without it, End lets go of them itself.
  using Retirement = std::function<void(std::vector<ComponentThread::Remains>)>;
  void SetRetirement(Retirement retire) { retire_ = std::move(retire); }

  // S_OK; E_UNEXPECTED while a search runs.
  HRESULT Begin(const std::string& target);
  // S_OK; E_UNEXPECTED when no search runs.
  HRESULT Again() override;
  // S_OK, also when no search runs.
  HRESULT End();
  // A new reference to the device proxy of the running search whose UDN is `udn`;
  // empty when there is none.
  GObjectRef<GUPnPDeviceProxy> Lookup(const std::string& udn) const override;

  void ContextAdded(GUPnPContext* context) override;
  void ContextRemoved(GUPnPContext* context) override;

  // Withdraws `udn`, which did not answer its check, through GSSDP as its byebye would.
  void Vanished(const std::string& udn) override;

 private:
  struct Point;

  void StartPoint(GUPnPContext* context);
  // Sends the search once more on `point`'s context with MX `mx` (an extra browser);
  // false when one is on its way.
  bool SendOn(Point* point, unsigned mx);
  // Stops the follow-ups, the extra browser and the hearing of `point`'s messages.
  void DetachPoint(Point* point);
  // Stops `point`, reporting the departure of the devices seen on it alone.
  void StopPoint(Point* point);
  // Stops `point` without a word and adds what it held to `retired`.
  void RetirePoint(Point* point, std::vector<ComponentThread::Remains>* retired);
  static void StopExtraBrowser(Point* point);
  static gboolean OnExtraBrowserDone(gpointer point);
  static void OnAvailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy, gpointer self);
  static void OnUnavailable(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy,
                            gpointer self);
  void DeviceSeen(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy);
  void DeviceLost(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy);
  // Raise DeviceAppeared (once the prefetch settled the tree) and DeviceDisappeared.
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
  // Tells the presence watch what `from` said of `udn`; false for a byebye it does not
  // take from that sender.
  bool HearsFrom(const char* from, int type, SoupMessageHeaders* headers, const std::string& udn);
  // Notes the message's sender for the client's control point, and whether the
  // message may reach GSSDP (NewDeviceAdmission).
  bool Admits(GSSDPClient* client, const char* from, guint port, int type,
              SoupMessageHeaders* headers, const char* usn);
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

  CpContexts* contexts_;
  std::weak_ptr<DescriptionLoader> loader_;
  ProtocolInfoPrefetch* prefetch_ = nullptr;
  Retirement retire_;
  bool searching_;
  std::string target_;
  std::vector<std::unique_ptr<Point>> points_;
  // The control point StopPoint is deactivating, while it does, and a token that
  // tells StopPoint whether an event meanwhile destroyed this object.
  GSSDPResourceBrowser* stopping_ = nullptr;
  std::shared_ptr<bool> alive_;
  AnnouncementHold announcements_;
  SightingBook sightings_;
  LateAnswerFilter lateAnswers_;
  NewDeviceAdmission newDevices_;
  PendingLosses<GObjectRef<GUPnPControlPoint>> losses_;
  GSource* settle_ = nullptr;
  PresenceWatch presence_;
  // While Vanished hands GSSDP a byebye of its own making.
  bool withdrawing_ = false;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPSEARCH_H_
