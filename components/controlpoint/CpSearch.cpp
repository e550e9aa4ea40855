#include "components/controlpoint/CpSearch.h"

#include <algorithm>

#include "components/controlpoint/EventConnectionPoint.h"

namespace {

// Long enough for a resource browser's three M-SEARCHes (0, 500 and 1000 ms after
// activation), short of its cache refresh five seconds later.
constexpr guint kExtraBrowserLifetimeMs = 1500;

}  // namespace

struct CpSearch::Point {
  GUPnPContext* context = nullptr;
  GObjectRef<GUPnPControlPoint> controlPoint;
  GObjectRef<GSSDPResourceBrowser> extraBrowser;
  GSource* extraTimer = nullptr;
};

CpSearch::CpSearch(CpContexts* contexts, EventConnectionPoint* events)
    : contexts_(contexts), events_(events), searching_(false) {
  contexts_->AddObserver(this);
}

CpSearch::~CpSearch() {
  End();
  contexts_->RemoveObserver(this);
}

HRESULT CpSearch::Begin(const std::string& target) {
  if (searching_) return E_UNEXPECTED;
  searching_ = true;
  target_ = target;
  for (GUPnPContext* context : contexts_->All()) StartPoint(context);
  return S_OK;
}

HRESULT CpSearch::Again() {
  if (!searching_) return E_UNEXPECTED;
  for (const std::unique_ptr<Point>& point : points_) {
    if (point->extraBrowser) continue;
    point->extraBrowser = GObjectRef<GSSDPResourceBrowser>::Adopt(
        gssdp_resource_browser_new(GSSDP_CLIENT(point->context), target_.c_str()));
    gssdp_resource_browser_set_active(point->extraBrowser.Get(), TRUE);
    point->extraTimer = g_timeout_source_new(kExtraBrowserLifetimeMs);
    g_source_set_callback(point->extraTimer, &CpSearch::OnExtraBrowserDone, point.get(), nullptr);
    g_source_attach(point->extraTimer, g_main_context_get_thread_default());
  }
  return S_OK;
}

HRESULT CpSearch::End() {
  searching_ = false;
  std::vector<std::unique_ptr<Point>> points;
  points.swap(points_);
  for (const std::unique_ptr<Point>& point : points) StopPoint(point.get(), false);
  sightings_.clear();
  return S_OK;
}

GObjectRef<GUPnPDeviceProxy> CpSearch::Lookup(const std::string& udn) const {
  for (const std::unique_ptr<Point>& point : points_) {
    const GList* proxies = gupnp_control_point_list_device_proxies(point->controlPoint.Get());
    for (const GList* item = proxies; item != nullptr; item = item->next) {
      GUPnPDeviceProxy* proxy = GUPNP_DEVICE_PROXY(item->data);
      const char* known = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy));
      if (known != nullptr && udn == known) return GObjectRef<GUPnPDeviceProxy>::Share(proxy);
    }
  }
  return GObjectRef<GUPnPDeviceProxy>();
}

void CpSearch::ContextAdded(GUPnPContext* context) {
  if (searching_) StartPoint(context);
}

void CpSearch::ContextRemoved(GUPnPContext* context) {
  auto found = std::find_if(
      points_.begin(), points_.end(),
      [context](const std::unique_ptr<Point>& point) { return point->context == context; });
  if (found == points_.end()) return;
  std::unique_ptr<Point> point = std::move(*found);
  points_.erase(found);
  // The devices of this interface are withdrawn through the usual count: those also
  // seen elsewhere stay.
  StopPoint(point.get(), true);
}

void CpSearch::StartPoint(GUPnPContext* context) {
  auto point = std::make_unique<Point>();
  point->context = context;
  point->controlPoint =
      GObjectRef<GUPnPControlPoint>::Adopt(gupnp_control_point_new(context, target_.c_str()));
  g_signal_connect(point->controlPoint.Get(), "device-proxy-available",
                   G_CALLBACK(&CpSearch::OnAvailable), this);
  g_signal_connect(point->controlPoint.Get(), "device-proxy-unavailable",
                   G_CALLBACK(&CpSearch::OnUnavailable), this);
  GSSDPResourceBrowser* browser = GSSDP_RESOURCE_BROWSER(point->controlPoint.Get());
  points_.push_back(std::move(point));
  gssdp_resource_browser_set_active(browser, TRUE);
}

void CpSearch::StopPoint(Point* point, bool withEvents) {
  StopExtraBrowser(point);
  GSSDPResourceBrowser* browser = GSSDP_RESOURCE_BROWSER(point->controlPoint.Get());
  // Deactivation withdraws every device the control point knows; with the handlers
  // still connected that is counted as their departure from this interface.
  if (!withEvents) g_signal_handlers_disconnect_by_data(browser, this);
  gssdp_resource_browser_set_active(browser, FALSE);
  if (withEvents) g_signal_handlers_disconnect_by_data(browser, this);
  point->controlPoint.Reset();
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

void CpSearch::OnAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  static_cast<CpSearch*>(self)->DeviceSeen(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy)));
}

void CpSearch::OnUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  static_cast<CpSearch*>(self)->DeviceLost(gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy)));
}

void CpSearch::DeviceSeen(const char* udn) {
  if (udn == nullptr) return;
  if (++sightings_[udn] == 1) events_->RaiseDeviceAppeared(udn);
}

void CpSearch::DeviceLost(const char* udn) {
  if (udn == nullptr) return;
  auto known = sightings_.find(udn);
  if (known == sightings_.end()) return;
  if (--known->second > 0) return;
  sightings_.erase(known);
  events_->RaiseDeviceDisappeared(udn);
}
