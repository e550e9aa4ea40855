/*
 * Calls one action on the ConnectionManager of media servers and renderers ahead of need, and
 * hands the outcome to a caller that later asks for the same control URL. Announced queues a root
 * device, Pump starts calls while there is room, and Completed stores the outcome or delivers it
 * to a caller that joined. An entry sits in entries_ until Take removes it, and moves to joined_
 * if the caller has to wait. The action reference in an outcome is either passed on to that caller
 * or dropped through Release.
 */
#include "components/controlpoint/ProtocolInfoPrefetch.h"

#include <string.h>

#include <vector>

#include "components/controlpoint/CpActionResult.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

// The prefixes stop before the version number, so MediaServer:1 and MediaServer:4 both match.
const char MediaServerPrefix[] = "urn:schemas-upnp-org:device:MediaServer:";
const char MediaRendererPrefix[] = "urn:schemas-upnp-org:device:MediaRenderer:";
const char ConnectionManagerPrefix[] = "urn:schemas-upnp-org:service:ConnectionManager:";

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

// The device and the devices embedded in it, depth first.
void CollectTree(GUPnPDeviceInfo* device, std::vector<GObjectRef<GUPnPDeviceInfo>>* tree) {
  tree->push_back(GObjectRef<GUPnPDeviceInfo>::Share(device));
  for (GObjectRef<GUPnPDeviceInfo>& child :
       AdoptReversedList<GUPnPDeviceInfo>(gupnp_device_info_list_devices(device))) {
    CollectTree(child.Get(), tree);
  }
}

std::string ControlUrlOf(GUPnPServiceInfo* service) {
  // The getter returns an allocated string, so it is copied and freed here; a service without a
  // control URL gives an empty text.
  char* url = gupnp_service_info_get_control_url(service);
  std::string text = url != nullptr ? url : "";
  g_free(url);
  return text;
}

}  // namespace

// One call and its outcome. The callback of the call shares ownership, so an entry dropped from
// the maps lives until the call ends. Times are monotonic microseconds; doneAt and outcome count
// only once done is set, the waiter's fields only while the entry is in joined_.
struct ProtocolInfoPrefetch::Entry {
  std::string rootUdn;
  std::string controlUrl;
  gint64 started = 0;
  bool done = false;
  gint64 doneAt = 0;
  ActionCall::Outcome outcome;
  // A caller that joined the call in flight, its time-out and its deadline.
  Deliver waiter;
  unsigned waiterTimeoutMilliseconds = 0;
  GSource* deadline = nullptr;
  ProtocolInfoPrefetch* owner = nullptr;
};

ProtocolInfoPrefetch::ProtocolInfoPrefetch(ComponentThread* thread,
                                           std::shared_ptr<OperationGroup> operations)
    : thread_(thread), operations_(std::move(operations)) {}

ProtocolInfoPrefetch::~ProtocolInfoPrefetch() {
  for (auto& [url, entry] : entries_) Release(entry->outcome);
  // A caller waiting for a call in flight is answered now; the call itself ends
  // with the finder's operations, and its outcome is released then.
  std::map<Entry*, std::shared_ptr<Entry>> joined;
  // Emptied before the first deliver runs, so nothing a callback sets off can find these entries
  // again.
  joined.swap(joined_);
  for (auto& [raw, entry] : joined) {
    if (entry->deadline != nullptr) {
      g_source_destroy(entry->deadline);
      g_source_unref(entry->deadline);
    }
    Deliver deliver = std::move(entry->waiter);
    ActionCall::Outcome outcome;
    outcome.error = DeviceErrors::Unreachable("the finder was released");
    deliver(outcome);
  }
}

void ProtocolInfoPrefetch::Announced(GUPnPDeviceProxy* root) {
  // A full queue gives up its oldest device for the new one.
  if (waiting_.size() >= Waiting) PopWaiting();
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(root));
  ++waitingUdns_[udn != nullptr ? udn : ""];
  waiting_.push_back(GObjectRef<GUPnPDeviceProxy>::Share(root));
  Pump();
}

void ProtocolInfoPrefetch::LookedUp(const std::string& udn) {
  // The library mostly looks up devices whose calls went out already: the queue,
  // thousands long on a large network, is walked only when it holds the device.
  auto count = waitingUdns_.find(udn);
  if (count == waitingUdns_.end()) return;
  waitingUdns_.erase(count);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const char* known = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(it->Get()));
    it = known != nullptr && udn == known ? waiting_.erase(it) : it + 1;
  }
}

// Needs a non-empty queue. The count follows the queue: a UDN queued twice stands at 2, then 1,
// and its key goes with the last proxy, which lets LookedUp skip the walk.
GObjectRef<GUPnPDeviceProxy> ProtocolInfoPrefetch::PopWaiting() {
  GObjectRef<GUPnPDeviceProxy> root = std::move(waiting_.front());
  waiting_.pop_front();
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(root.Get()));
  auto count = waitingUdns_.find(udn != nullptr ? udn : "");
  if (count != waitingUdns_.end() && --count->second == 0) waitingUdns_.erase(count);
  return root;
}

// A caller that already joined a call of this device is not affected: its entry is in joined_, so
// it still gets the answer or the time-out.
void ProtocolInfoPrefetch::Forget(const std::string& udn) {
  LookedUp(udn);
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second->rootUdn != udn) {
      ++it;
      continue;
    }
    // A call still in flight is released when it ends.
    Release(it->second->outcome);
    it = entries_.erase(it);
  }
  Pump();
}

// True means that deliver has run, possibly before this returns, or will run later; false leaves
// the caller to make its own call. The entry leaves entries_ in either case, so an outcome is
// handed out at most once. A call in flight that has already used up the time-out is not joined,
// and Completed releases its outcome.
bool ProtocolInfoPrefetch::Take(const std::string& controlUrl, unsigned timeoutMilliseconds,
                                Deliver deliver) {
  DropStale();
  auto found = entries_.find(controlUrl);
  if (found == entries_.end()) return false;
  std::shared_ptr<Entry> entry = found->second;
  entries_.erase(found);
  const gint64 now = g_get_monotonic_time();
  // In microseconds: 3000 ms gives 3000000, so a finished answer that took 2 s and came 1 s ago
  // passes the test below, while one that took 4 s does not.
  const gint64 limit = static_cast<gint64>(timeoutMilliseconds) * 1000;
  bool taken = false;
  if (entry->done) {
    // The caller's own call would have waited no longer than its time-out, and an
    // answer older than that is not taken for the device's present one.
    taken = now - entry->doneAt <= limit && entry->doneAt - entry->started <= limit;
    if (taken) {
      ActionCall::Outcome outcome = entry->outcome;
      // The action reference now belongs to the caller, so the entry must not keep a second
      // pointer to it.
      entry->outcome = ActionCall::Outcome();
      deliver(outcome);
    } else {
      Release(entry->outcome);
    }
  } else if (entry->started + limit > now) {
    entry->waiter = std::move(deliver);
    entry->waiterTimeoutMilliseconds = timeoutMilliseconds;
    entry->owner = this;
    // The time left counts from the start of the call, and the added millisecond makes up for the
    // division rounding down: 1.2 s into a 3000 ms limit, 1800000 / 1000 + 1 gives 1801 ms.
    entry->deadline =
        g_timeout_source_new(static_cast<guint>((entry->started + limit - now) / 1000 + 1));
    g_source_set_callback(entry->deadline, &ProtocolInfoPrefetch::OnDeadline, entry.get(), nullptr);
    g_source_attach(entry->deadline, thread_->Context());
    // Keeps the entry alive for the raw pointer the timer holds. Completed and OnDeadline both
    // look here, and the one that removes the entry is the one that delivers.
    joined_[entry.get()] = entry;
    taken = true;
  }
  Pump();
  return taken;
}

void ProtocolInfoPrefetch::Pump() {
  DropStale();
  // Finished answers count towards Ahead until they are taken, forgotten or stale; joined calls do
  // not count. One root can start several calls, so the size may end up to PerTree - 1 above
  // Ahead.
  while (entries_.size() < Ahead && !waiting_.empty()) {
    GObjectRef<GUPnPDeviceProxy> root = PopWaiting();
    Start(GUPNP_DEVICE_INFO(root.Get()));
  }
}

void ProtocolInfoPrefetch::Start(GUPnPDeviceInfo* root) {
  const char* rootUdn = gupnp_device_info_get_udn(root);
  if (rootUdn == nullptr) return;
  std::vector<GObjectRef<GUPnPDeviceInfo>> tree;
  CollectTree(root, &tree);
  size_t started = 0;
  for (const GObjectRef<GUPnPDeviceInfo>& device : tree) {
    if (started == PerTree) return;
    const char* type = gupnp_device_info_get_device_type(device.Get());
    if (!StartsWith(type, MediaServerPrefix) && !StartsWith(type, MediaRendererPrefix)) continue;
    // The first ConnectionManager of the list, the one the library calls.
    for (GObjectRef<GUPnPServiceInfo>& service :
         AdoptReversedList<GUPnPServiceInfo>(gupnp_device_info_list_services(device.Get()))) {
      if (!StartsWith(gupnp_service_info_get_service_type(service.Get()),
                      ConnectionManagerPrefix)) {
        continue;
      }
      // Only calls really started count towards PerTree; the search of this device ends here even
      // when its service was refused.
      if (StartService(rootUdn, service.Get())) ++started;
      break;
    }
  }
}

bool ProtocolInfoPrefetch::StartService(const std::string& rootUdn, GUPnPServiceInfo* service) {
  const std::string controlUrl = ControlUrlOf(service);
  if (!GUPNP_IS_SERVICE_PROXY(service) || entries_.count(controlUrl) != 0 ||
      DeviceUrl::Check(controlUrl, gupnp_service_info_get_context(service)) !=
          DeviceUrl::Verdict::Usable) {
    return false;
  }
  auto entry = std::make_shared<Entry>();
  entry->rootUdn = rootUdn;
  entry->controlUrl = controlUrl;
  entry->started = g_get_monotonic_time();
  // Stored before the call begins, so that Completed finds the entry even if the outcome came from
  // within Begin.
  entries_[controlUrl] = entry;
  // A weak reference, so a call in flight does not keep this object alive; the object must itself
  // be held by a shared_ptr.
  std::weak_ptr<ProtocolInfoPrefetch> self = weak_from_this();
  ActionCall::Begin(thread_, operations_,
                    GObjectRef<GUPnPServiceProxy>::Share(GUPNP_SERVICE_PROXY(service)), Action,
                    CallTimeoutMilliseconds, [self, entry](ActionCall::Outcome outcome) {
                      if (std::shared_ptr<ProtocolInfoPrefetch> prefetch = self.lock()) {
                        prefetch->Completed(entry, outcome);
                      } else {
                        Release(outcome);
                      }
                    });
  return true;
}

void ProtocolInfoPrefetch::Completed(const std::shared_ptr<Entry>& entry,
                                     ActionCall::Outcome outcome) {
  const gint64 now = g_get_monotonic_time();
  // The library reads these two; read here, they cost its worker no round trip.
  if (outcome.action != nullptr) {
    for (const char* name : {"Source", "Sink"}) {
      outcome.arguments[name] = CpActionResult::ReadArgument(outcome.action, name);
    }
  }
  auto joined = joined_.find(entry.get());
  if (joined != joined_.end()) {
    joined_.erase(joined);
    g_source_destroy(entry->deadline);
    g_source_unref(entry->deadline);
    entry->deadline = nullptr;
    Deliver deliver = std::move(entry->waiter);
    // On a busy loop the answer may be handled before an overdue deadline timer, so the time is
    // checked here too.
    if (now - entry->started > static_cast<gint64>(entry->waiterTimeoutMilliseconds) * 1000) {
      Release(outcome);
      outcome.error = DeviceErrors::Unreachable("the device did not answer in time");
    }
    deliver(outcome);
  } else {
    auto kept = entries_.find(entry->controlUrl);
    // The entry itself is compared, not just the URL: after a Forget or Take, a newer call may be
    // stored under the same URL.
    if (kept != entries_.end() && kept->second == entry) {
      entry->done = true;
      entry->doneAt = now;
      entry->outcome = outcome;
    } else {
      Release(outcome);
    }
  }
  Pump();
}

void ProtocolInfoPrefetch::DropStale() {
  const gint64 now = g_get_monotonic_time();
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A call in flight is never stale, however long it takes.
    if (!it->second->done || now - it->second->doneAt <= KeepMicroseconds) {
      ++it;
      continue;
    }
    Release(it->second->outcome);
    it = entries_.erase(it);
  }
}

gboolean ProtocolInfoPrefetch::OnDeadline(gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  ProtocolInfoPrefetch* owner = entry->owner;
  auto joined = owner->joined_.find(entry);
  if (joined == owner->joined_.end()) return G_SOURCE_REMOVE;
  // Holds the entry past its removal from the map, as its fields are still used below.
  std::shared_ptr<Entry> held = joined->second;
  owner->joined_.erase(joined);
  // Drops only the entry's own reference; returning G_SOURCE_REMOVE makes the main loop destroy
  // the source.
  g_source_unref(held->deadline);
  held->deadline = nullptr;
  // The call goes on; not kept nor waited for, its outcome is released when it ends.
  Deliver deliver = std::move(held->waiter);
  ActionCall::Outcome outcome;
  outcome.error = DeviceErrors::Unreachable("the device did not answer in time");
  deliver(outcome);
  return G_SOURCE_REMOVE;
}

// Clears the pointer as well, so a second call on the same outcome does nothing.
void ProtocolInfoPrefetch::Release(ActionCall::Outcome& outcome) {
  if (outcome.action != nullptr) gupnp_service_proxy_action_unref(outcome.action);
  outcome.action = nullptr;
}
