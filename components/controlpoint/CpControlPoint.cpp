/*
 * Loads device descriptions for a GUPnP control point and keeps the resulting proxies.
 * OnResourceAvailable files a Load under the root UDN and StartLoad asks the loader for the
 * document. Its answer reaches Loaded, which either schedules a retry through OnRetry or builds
 * the proxy, lists it and emits the signal. All this state hangs on the instance's Loading struct,
 * created in init and deleted in Finalize. Callbacks carry a bare pointer to the control point, so
 * every load has to be stopped before the instance goes, which Dispose and Retire do.
 */
#include "components/controlpoint/CpControlPoint.h"

#include <string.h>

#include <list>
#include <map>
#include <unordered_map>
#include <utility>

#include "components/controlpoint/DeviceProxyFactory.h"
#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/SsdpBrowser.h"
#include "upnp/UPnPCPLib.h"

namespace {

// GUPnP's loader: four tries, the first retry after 5 seconds, each later one after
// twice the wait before it.
constexpr int Tries = 4;
constexpr guint FirstRetrySeconds = 5;

// The proxy's object data that holds the address of the SSDP sender it was loaded for.
constexpr char SenderKey[] = "tevds-ssdp-sender";

// The root device proxies in the order they appeared, indexed by UDN: the search
// looks a device up for every SSDP message about it, so that a walk over every
// device known would make each message cost more as the network grows.
class ProxyList {
 public:
  GUPnPDeviceProxy* Find(const std::string& udn) const {
    auto found = byUdn_.find(udn);
    return found != byUdn_.end() ? found->second->second.Get() : nullptr;
  }
  void Add(const std::string& udn, GObjectRef<GUPnPDeviceProxy> proxy) {
    // The first proxy of a UDN stays: a second one is not listed and the reference passed in is
    // dropped.
    if (byUdn_.count(udn) != 0) return;
    // The index can hold list iterators because a std::list keeps them valid while other entries
    // come and go.
    byUdn_[udn] = order_.emplace(order_.end(), udn, std::move(proxy));
  }
  // The proxy of `udn`, no longer in the list; empty when there was none.
  GObjectRef<GUPnPDeviceProxy> Take(const std::string& udn) {
    auto found = byUdn_.find(udn);
    if (found == byUdn_.end()) return GObjectRef<GUPnPDeviceProxy>();
    // The reference is moved out before the entry is erased, and the list entry goes before the
    // index entry, whose iterator is needed to find it.
    GObjectRef<GUPnPDeviceProxy> proxy = std::move(found->second->second);
    order_.erase(found->second);
    byUdn_.erase(found);
    return proxy;
  }
  // Lets go of the first `count` proxies; true when some are left.
  bool DropFirst(size_t count) {
    // With five proxies and a count of 2, successive calls leave three, one and none, and return
    // true, true and false. The index entry goes first, since its key is read from the list's
    // front entry.
    for (; count > 0 && !order_.empty(); --count) {
      byUdn_.erase(order_.front().first);
      order_.pop_front();
    }
    return !order_.empty();
  }
  std::vector<GUPnPDeviceProxy*> InOrder() const {
    std::vector<GUPnPDeviceProxy*> proxies;
    for (const auto& entry : order_) proxies.push_back(entry.second.Get());
    return proxies;
  }

 private:
  using Entry = std::pair<std::string, GObjectRef<GUPnPDeviceProxy>>;
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> byUdn_;
};

// What the control point keeps beside GUPnP's state.
struct Loading {
  // Weak, so that the control point does not keep the loader alive; StartLoad locks it for each
  // try.
  std::weak_ptr<DescriptionLoader> loader;
  std::unique_ptr<SsdpBrowser> browser;
  ProxyList proxies;
  // One root device whose description is not loaded yet. While a fetch is under way it has a
  // ticket and no retry source; while it waits for the next try it has a retry source and no
  // ticket.
  struct Load {
    std::string usn;
    std::string location;
    std::string sender;
    int triesLeft = Tries;
    guint retrySeconds = FirstRetrySeconds;
    DescriptionLoader::Ticket ticket;
    GSource* retry = nullptr;
  };
  std::map<std::string, Load> loads;  // by root UDN
  // The sender noted last. It is copied into a Load when the load begins, because the next message
  // overwrites it.
  std::string sender;
  CpControlPoint::LoadFailureHandler failed;
};

}  // namespace

extern "C" {

struct TevCpControlPoint {
  GUPnPControlPoint parent;
  Loading* loading;
};

struct TevCpControlPointClass {
  GUPnPControlPointClass parent;
};

G_DEFINE_TYPE(TevCpControlPoint, tev_cp_control_point, GUPNP_TYPE_CONTROL_POINT)

}  // extern "C"

namespace {

TevCpControlPoint* Own(GUPnPControlPoint* controlPoint) {
  return G_TYPE_CHECK_INSTANCE_CAST(controlPoint, tev_cp_control_point_get_type(),
                                    TevCpControlPoint);
}

// Ends a load in either stage, fetching or waiting. Destroying the source also frees its
// RetryData, and the unref gives up the reference kept in the Load. The entry stays in the map;
// callers erase it afterwards.
void StopLoad(Loading::Load* load) {
  DescriptionLoader::Cancel(load->ticket);
  load->ticket.reset();
  if (load->retry != nullptr) {
    g_source_destroy(load->retry);
    g_source_unref(load->retry);
    load->retry = nullptr;
  }
}

void StartLoad(TevCpControlPoint* self, const std::string& udn);

void ReportFailure(TevCpControlPoint* self, const std::string& usn, const std::string& location,
                   bool anotherTry) {
  if (self->loading->failed) self->loading->failed(&self->parent, usn, location, anotherTry);
}

// Holds no reference on the control point: StopLoad destroys the timer before the instance can go.
struct RetryData {
  TevCpControlPoint* self;
  std::string udn;
};

gboolean OnRetry(gpointer data) {
  auto* retry = static_cast<RetryData*>(data);
  auto load = retry->self->loading->loads.find(retry->udn);
  if (load != retry->self->loading->loads.end()) {
    // The field is cleared before StartLoad runs, as that call may store a new source in it when
    // the try is refused at once. The fired source itself ends through G_SOURCE_REMOVE.
    g_source_unref(load->second.retry);
    load->second.retry = nullptr;
    StartLoad(retry->self, retry->udn);
  }
  return G_SOURCE_REMOVE;
}

void ScheduleRetry(TevCpControlPoint* self, const std::string& udn, Loading::Load* load) {
  load->retry = g_timeout_source_new_seconds(load->retrySeconds);
  // Doubled after the timer has taken its value, so the waits are 5, 10 and 20 seconds. The 40
  // left after the third retry is not used, because the fourth failure brings triesLeft to 0.
  load->retrySeconds *= 2;
  g_source_set_callback(load->retry, OnRetry, new RetryData{self, udn},
                        [](gpointer data) { delete static_cast<RetryData*>(data); });
  // Attached to the calling thread's default main context, so that OnRetry runs on the same loop
  // as the rest of this code.
  g_source_attach(load->retry, g_main_context_get_thread_default());
}

// A failure that may pass: the device did not answer, or answered with an error
// status. A description that cannot be understood is not asked for again.
bool IsWorthRetrying(const CpError& error) {
  return error.code == CP_E_UNREACHABLE || error.code == CP_E_HTTP_STATUS;
}

void Loaded(TevCpControlPoint* self, const std::string& udn, const CpError& error,
            const std::string& body) {
  auto found = self->loading->loads.find(udn);
  if (found == self->loading->loads.end()) return;
  Loading::Load& load = found->second;
  load.ticket.reset();
  // Copied because the entry may be erased below, before the failure is reported.
  const std::string usn = load.usn;
  const std::string location = load.location;
  if (FAILED(error.code)) {
    // The count drops only for errors worth another try: from 4 to 3, 2 and 1 with a retry each,
    // then to 0, which ends the load. An error of another kind ends it at the first failure.
    const bool anotherTry = IsWorthRetrying(error) && --load.triesLeft > 0;
    if (anotherTry) {
      ScheduleRetry(self, udn, &load);
    } else {
      self->loading->loads.erase(found);
    }
    // Reported last, when the retry is already set or the entry already gone, so that the handler
    // meets a settled state.
    ReportFailure(self, usn, location, anotherTry);
    return;
  }
  const std::string sender = load.sender;
  self->loading->loads.erase(found);
  GUPnPContext* context = gupnp_control_point_get_context(&self->parent);
  CpError parseError;
  GObjectRef<GUPnPDeviceProxy> proxy = DeviceProxyFactory::FromDescription(
      context, location.c_str(), body.data(), body.size(), &parseError);
  const char* own = proxy ? gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(proxy.Get())) : nullptr;
  // A document that cannot be parsed and one that describes another root device end the same way:
  // the load is already erased, so no retry follows.
  if (own == nullptr || udn != own) {
    ReportFailure(self, usn, location, false);
    return;
  }
  if (CpControlPoint::Find(&self->parent, udn) != nullptr) return;
  // The proxy gets its own copy of the address, which g_free releases together with the proxy;
  // SenderOf reads it back.
  g_object_set_data_full(G_OBJECT(proxy.Get()), SenderKey, g_strdup(sender.c_str()), g_free);
  // Listed before the signal, so that a handler calling Find or Proxies already sees the new
  // device.
  self->loading->proxies.Add(udn, proxy);
  // A handler may release the search, and with it this control point.
  GObjectRef<GUPnPControlPoint> keep = GObjectRef<GUPnPControlPoint>::Share(&self->parent);
  g_signal_emit_by_name(&self->parent, "device-proxy-available", proxy.Get());
}

// Starts one try for the load filed under `udn`. A missing ticket means that the loader is gone or
// took no fetch.
void StartLoad(TevCpControlPoint* self, const std::string& udn) {
  Loading::Load& load = self->loading->loads[udn];
  std::shared_ptr<DescriptionLoader> loader = self->loading->loader.lock();
  if (loader) {
    load.ticket =
        loader->Load(load.location, load.sender, gupnp_control_point_get_context(&self->parent),
                     [self, udn](const CpError& error, const std::string& body) {
                       Loaded(self, udn, error, body);
                     });
  }
  if (load.ticket) return;
  // Its sender has too many fetches waiting: the device tries again later, as after a
  // failed fetch.
  const std::string usn = load.usn;
  const std::string location = load.location;
  // A refused fetch uses up one of the four tries, just as a failed one does. Without a loader
  // there is nothing to wait for, so the load ends at once.
  const bool anotherTry = loader && --load.triesLeft > 0;
  if (anotherTry) {
    ScheduleRetry(self, udn, &load);
  } else {
    self->loading->loads.erase(udn);
  }
  ReportFailure(self, usn, location, anotherTry);
}

// Runs for each resource the browser reports. Only the first location of the list is used, and a
// device that already has a proxy is left as it is, even when its location differs.
void OnResourceAvailable(GSSDPResourceBrowser* browser, const char* usn, const GList* locations) {
  TevCpControlPoint* self = Own(GUPNP_CONTROL_POINT(browser));
  if (usn == nullptr || locations == nullptr || locations->data == nullptr) return;
  const std::string udn = CpControlPoint::DeviceUdnOfUsn(usn);
  if (!udn.empty() && CpControlPoint::Find(&self->parent, udn) != nullptr) return;
  const std::string location = static_cast<const char*>(locations->data);
  GUPnPContext* context = gupnp_control_point_get_context(&self->parent);
  if (udn.empty() || DeviceUrl::Check(location, context) != DeviceUrl::Verdict::Usable) {
    ReportFailure(self, usn, location, false);
    return;
  }
  auto known = self->loading->loads.find(udn);
  if (known != self->loading->loads.end()) {
    // A repeated announcement leaves the running load alone, so it neither starts a second fetch
    // nor resets the tries and the wait.
    if (known->second.location == location) return;
    // A new location replaces the old load: the entry is stopped, erased and made anew, with four
    // tries and a first wait of 5 seconds.
    StopLoad(&known->second);
    self->loading->loads.erase(known);
  }
  Loading::Load& load = self->loading->loads[udn];
  load.usn = usn;
  load.location = location;
  load.sender = self->loading->sender;
  StartLoad(self, udn);
}

void OnResourceUnavailable(GSSDPResourceBrowser* browser, const char* usn) {
  TevCpControlPoint* self = Own(GUPNP_CONTROL_POINT(browser));
  if (usn == nullptr) return;
  const std::string udn = CpControlPoint::DeviceUdnOfUsn(usn);
  if (udn.empty()) return;
  auto load = self->loading->loads.find(udn);
  if (load != self->loading->loads.end()) {
    StopLoad(&load->second);
    self->loading->loads.erase(load);
  }
  // Taken out before the signal, so that Find no longer returns the device to a handler, while the
  // local reference keeps the proxy alive during the emission.
  GObjectRef<GUPnPDeviceProxy> proxy = self->loading->proxies.Take(udn);
  if (!proxy) return;
  GObjectRef<GUPnPControlPoint> keep = GObjectRef<GUPnPControlPoint>::Share(&self->parent);
  g_signal_emit_by_name(&self->parent, "device-proxy-unavailable", proxy.Get());
}

void StopLoads(TevCpControlPoint* self) {
  for (auto& load : self->loading->loads) StopLoad(&load.second);
  self->loading->loads.clear();
}

// Only stops and empties things; the Loading struct must survive until Finalize, because handlers
// called during disposal still read it. GObject may dispose an object more than once, hence the
// test for the browser.
void Dispose(GObject* object) {
  TevCpControlPoint* self = Own(GUPNP_CONTROL_POINT(object));
  StopLoads(self);
  // As GSSDP's disposal of a browser does, the resources still tracked are reported
  // gone, while the handlers are still connected.
  if (self->loading->browser) {
    self->loading->browser->Clear();
    self->loading->browser.reset();
  }
  G_OBJECT_CLASS(tev_cp_control_point_parent_class)->dispose(object);
  // Deactivation in GUPnP's dispose may have reported resources gone.
  StopLoads(self);
}

void Finalize(GObject* object) {
  TevCpControlPoint* self = Own(GUPNP_CONTROL_POINT(object));
  delete self->loading;
  self->loading = nullptr;
  G_OBJECT_CLASS(tev_cp_control_point_parent_class)->finalize(object);
}

}  // namespace

extern "C" {

// GObject allocates the instance as plain zeroed memory and runs no C++ constructor, so the C++
// members live in a separate object.
static void tev_cp_control_point_init(TevCpControlPoint* self) { self->loading = new Loading(); }

static void tev_cp_control_point_class_init(TevCpControlPointClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  objectClass->dispose = Dispose;
  objectClass->finalize = Finalize;
  GSSDPResourceBrowserClass* browserClass = GSSDP_RESOURCE_BROWSER_CLASS(klass);
  // These handlers replace those of GUPnP's class and do not chain up to them, which keeps GUPnP's
  // own description loading out of play.
  browserClass->resource_available = OnResourceAvailable;
  browserClass->resource_unavailable = OnResourceUnavailable;
}

}  // extern "C"

GObjectRef<GUPnPControlPoint> CpControlPoint::Create(GUPnPContext* context,
                                                     const std::string& target,
                                                     std::weak_ptr<DescriptionLoader> loader) {
  auto* controlPoint = static_cast<TevCpControlPoint*>(g_object_new(
      tev_cp_control_point_get_type(), "client", context, "target", target.c_str(), nullptr));
  controlPoint->loading->loader = std::move(loader);
  controlPoint->loading->browser =
      std::make_unique<SsdpBrowser>(GSSDP_RESOURCE_BROWSER(controlPoint));
  return GObjectRef<GUPnPControlPoint>::Adopt(&controlPoint->parent);
}

std::vector<ComponentThread::Remains> CpControlPoint::Retire(GUPnPControlPoint* controlPoint) {
  TevCpControlPoint* self = Own(controlPoint);
  StopLoads(self);
  // Cleared before the browser is let go, so that nothing from here on reaches the handler.
  self->loading->failed = nullptr;
  std::vector<ComponentThread::Remains> remains;
  if (self->loading->browser) {
    remains.push_back(self->loading->browser->Forget());
    self->loading->browser.reset();
  }
  // Moving the list keeps the iterators in its index valid. It is shared rather than copied into
  // the lambda, as a copied index would point into the list it came from.
  auto proxies = std::make_shared<ProxyList>(std::move(self->loading->proxies));
  self->loading->proxies = ProxyList();
  remains.push_back([proxies](size_t parts) { return proxies->DropFirst(parts); });
  return remains;
}

std::vector<GUPnPDeviceProxy*> CpControlPoint::Proxies(GUPnPControlPoint* controlPoint) {
  return Own(controlPoint)->loading->proxies.InOrder();
}

GUPnPDeviceProxy* CpControlPoint::Find(GUPnPControlPoint* controlPoint, const std::string& udn) {
  return Own(controlPoint)->loading->proxies.Find(udn);
}

uint64_t CpControlPoint::Discovered(GUPnPControlPoint* controlPoint) {
  const std::unique_ptr<SsdpBrowser>& browser = Own(controlPoint)->loading->browser;
  // Retire and Dispose release the browser, after which the count reads 0.
  return browser ? browser->Discovered() : 0;
}

void CpControlPoint::SetLoadFailureHandler(GUPnPControlPoint* controlPoint,
                                           LoadFailureHandler handler) {
  Own(controlPoint)->loading->failed = std::move(handler);
}

void CpControlPoint::NoteSender(GUPnPControlPoint* controlPoint, const char* address) {
  Own(controlPoint)->loading->sender = address != nullptr ? address : "";
}

std::string CpControlPoint::SenderOf(GUPnPDeviceProxy* proxy) {
  const auto* sender = static_cast<const char*>(g_object_get_data(G_OBJECT(proxy), SenderKey));
  return sender != nullptr ? sender : "";
}

// For "uuid:1::upnp:rootdevice" the separator is at 6 and the rest begins at 8, so the text is cut
// to "uuid:1". "uuid:1::urn:schemas-upnp-org:service:AVTransport:1" has no ":device:" and gives an
// empty result, as does a second "::".
std::string CpControlPoint::DeviceUdnOfUsn(const char* usn) {
  if (usn == nullptr || strncmp(usn, "uuid:", 5) != 0) return std::string();
  // Reads at most 512 bytes, which bounds the work on a text that comes from the network.
  std::string text(usn, strnlen(usn, 512));
  const size_t separator = text.find("::");
  if (separator == std::string::npos) return text;
  const std::string rest = text.substr(separator + 2);
  if (rest.find("::") != std::string::npos) return std::string();
  const bool root = rest.compare(0, 15, "upnp:rootdevice") == 0;
  const bool device = rest.compare(0, 4, "urn:") == 0 && rest.find(":device:") != std::string::npos;
  if (!root && !device) return std::string();
  text.resize(separator);
  return text;
}
