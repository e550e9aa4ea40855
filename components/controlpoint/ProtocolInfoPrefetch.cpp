/*
 * Calls an action on the ConnectionManager services of newly found media devices before those
 * devices are announced, so that a caller asking soon afterwards gets the outcome without a call
 * of its own. Announced queues a device tree, Pump starts queued trees while there is room in
 * entries_, and Completed stores each outcome and announces a tree once its last call has ended.
 * Take hands an outcome, or a place in a call still in flight, to one caller. Ready and Deliver
 * callbacks may call back in, so queues and maps are brought up to date before one runs.
 */
#include "components/controlpoint/ProtocolInfoPrefetch.h"

#include <string.h>

#include <vector>

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

const char MediaServerPrefix[] = "urn:schemas-upnp-org:device:MediaServer:";
const char MediaRendererPrefix[] = "urn:schemas-upnp-org:device:MediaRenderer:";
const char ConnectionManagerPrefix[] = "urn:schemas-upnp-org:service:ConnectionManager:";

bool StartsWith(const char* text, const char* prefix) {
  return text != nullptr && strncmp(text, prefix, strlen(prefix)) == 0;
}

// The device and the devices embedded in it, depth first.
void CollectTree(GUPnPDeviceInfo* device, std::vector<GObjectRef<GUPnPDeviceInfo>>* tree) {
  // Share takes a reference of its own, so the device stays valid after the list it came from is
  // gone.
  tree->push_back(GObjectRef<GUPnPDeviceInfo>::Share(device));
  for (GObjectRef<GUPnPDeviceInfo>& child :
       AdoptReversedList<GUPnPDeviceInfo>(gupnp_device_info_list_devices(device))) {
    CollectTree(child.Get(), tree);
  }
}

std::string ControlUrlOf(GUPnPServiceInfo* service) {
  // The library returns a newly allocated string, which is freed here; a null one becomes the
  // empty string.
  char* url = gupnp_service_info_get_control_url(service);
  std::string text = url != nullptr ? url : "";
  g_free(url);
  return text;
}

std::string UdnOf(GUPnPDeviceProxy* root) {
  const char* udn = gupnp_device_info_get_udn(GUPNP_DEVICE_INFO(root));
  return udn != nullptr ? udn : "";
}

// Widened before multiplying: in 32 bits, anything above 4,294,967 ms (about 71 minutes) would
// overflow.
gint64 Microseconds(unsigned milliseconds) { return static_cast<gint64>(milliseconds) * 1000; }

}  // namespace

// A root device whose announcement waits for the calls of its tree.
struct ProtocolInfoPrefetch::Tree {
  GObjectRef<GUPnPDeviceProxy> root;
  std::string udn;
  Ready ready;
  // How many times this tree stands in the trees of calls in flight; the tree is announced when it
  // falls back to 0.
  size_t unsettled = 0;
};

// One call to one control URL. It is in entries_ while in flight or kept for a caller, and in
// joined_ while a caller waits for it; the call's callback also holds it, so it can leave both
// maps before the call ends.
struct ProtocolInfoPrefetch::Entry {
  std::string rootUdn;
  std::string controlUrl;
  gint64 started = 0;
  unsigned callTimeoutMilliseconds = 0;
  bool done = false;
  gint64 doneAt = 0;
  ActionCall::Outcome outcome;
  // The trees whose announcement waits for this call.
  std::vector<std::shared_ptr<Tree>> trees;
  // A caller that joined the call in flight, its time-out and its deadline.
  Deliver waiter;
  unsigned waiterTimeoutMilliseconds = 0;
  // Set only while a caller waits; the entry owns one reference to the source.
  GSource* deadline = nullptr;
  ProtocolInfoPrefetch* owner = nullptr;
};

ProtocolInfoPrefetch::ProtocolInfoPrefetch(ComponentThread* thread,
                                           std::shared_ptr<ActionSession> actions)
    : thread_(thread), actions_(std::move(actions)) {}

ProtocolInfoPrefetch::~ProtocolInfoPrefetch() {
  // A caller waiting for a call in flight is answered now; the call itself ends
  // with the finder's operations.
  std::map<Entry*, std::shared_ptr<Entry>> joined;
  joined.swap(joined_);
  for (auto& [raw, entry] : joined) {
    if (entry->deadline != nullptr) {
      // Destroying the source keeps OnDeadline from running later with pointers to an entry and an
      // owner that are gone.
      g_source_destroy(entry->deadline);
      g_source_unref(entry->deadline);
    }
    Deliver deliver = std::move(entry->waiter);
    ActionCall::Outcome outcome;
    outcome.error = DeviceErrors::Unreachable("the finder was released");
    deliver(outcome);
  }
}

void ProtocolInfoPrefetch::Announced(GUPnPDeviceProxy* root, Ready ready) {
  auto tree = std::make_shared<Tree>();
  tree->root = GObjectRef<GUPnPDeviceProxy>::Share(root);
  tree->udn = UdnOf(root);
  tree->ready = std::move(ready);
  // The oldest tree waiting is announced without its answers: the library asks them.
  if (waiting_.size() >= Waiting) Settle(PopWaiting());
  // Counted, not just marked, since several trees with the same UDN can wait at once.
  ++waitingUdns_[tree->udn];
  waiting_.push_back(std::move(tree));
  Pump();
}

void ProtocolInfoPrefetch::LookedUp(const std::string& udn) {
  // The library mostly looks up devices whose calls went out already: the queue,
  // thousands long on a large network, is walked only when it holds the device.
  auto count = waitingUdns_.find(udn);
  if (count == waitingUdns_.end()) return;
  // Every waiting tree of this UDN is taken out below, so the whole count goes.
  waitingUdns_.erase(count);
  std::vector<std::shared_ptr<Tree>> taken;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if ((*it)->udn != udn) {
      ++it;
      continue;
    }
    taken.push_back(std::move(*it));
    it = waiting_.erase(it);
  }
  // Settled only after the walk, because a ready callback that changes waiting_ would invalidate
  // the iterator.
  for (const std::shared_ptr<Tree>& tree : taken) Settle(tree);
}

// Needs a non-empty queue. Keeps waitingUdns_ in step with it, as LookedUp relies on a missing
// count to skip the walk.
std::shared_ptr<ProtocolInfoPrefetch::Tree> ProtocolInfoPrefetch::PopWaiting() {
  std::shared_ptr<Tree> tree = std::move(waiting_.front());
  waiting_.pop_front();
  auto count = waitingUdns_.find(tree->udn);
  if (count != waitingUdns_.end() && --count->second == 0) waitingUdns_.erase(count);
  return tree;
}

void ProtocolInfoPrefetch::Forget(const std::string& udn) {
  LookedUp(udn);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // A call still in flight settles the trees waiting for it when it ends.
    it = it->second->rootUdn == udn ? entries_.erase(it) : std::next(it);
  }
  Pump();
}

ActionCall::Outcome ProtocolInfoPrefetch::TimedOut() {
  ActionCall::Outcome outcome;
  outcome.error = DeviceErrors::Unreachable("the device did not answer in time");
  outcome.timedOut = true;
  return outcome;
}

// True means that deliver has been called or will be; false means the caller has to make its own
// call.
bool ProtocolInfoPrefetch::Take(const std::string& controlUrl, unsigned timeoutMilliseconds,
                                Deliver deliver) {
  DropStale();
  auto found = entries_.find(controlUrl);
  if (found == entries_.end()) return false;
  std::shared_ptr<Entry> entry = found->second;
  // Removed before anything is delivered, so an outcome serves one caller only and its place is
  // free for another tree.
  entries_.erase(found);
  const gint64 now = g_get_monotonic_time();
  // Time is counted from the start of the call, not from now. If the answer took 4 s, a caller
  // with 3000 ms gets a time-out although the answer is there, and one with 5000 ms gets the
  // answer.
  const gint64 limit = Microseconds(timeoutMilliseconds);
  bool taken = true;
  if (entry->done && entry->outcome.timedOut) {
    // A caller that waits longer than the call did may yet have its answer.
    taken = entry->callTimeoutMilliseconds >= timeoutMilliseconds;
    if (taken) deliver(TimedOut());
  } else if (entry->done) {
    // The caller's own call would have waited no longer than its time-out.
    deliver(entry->doneAt - entry->started <= limit ? std::move(entry->outcome) : TimedOut());
  } else if (entry->started + limit <= now) {
    deliver(TimedOut());
  } else {
    entry->waiter = std::move(deliver);
    entry->waiterTimeoutMilliseconds = timeoutMilliseconds;
    entry->owner = this;
    // The added millisecond makes up for the division rounding down, so the deadline never comes
    // early: 1,500 microseconds left give 2 ms.
    entry->deadline =
        g_timeout_source_new(static_cast<guint>((entry->started + limit - now) / 1000 + 1));
    // The source gets a bare pointer; the reference in joined_ keeps the entry alive until the
    // deadline is removed.
    g_source_set_callback(entry->deadline, &ProtocolInfoPrefetch::OnDeadline, entry.get(), nullptr);
    g_source_attach(entry->deadline, thread_->Context());
    joined_[entry.get()] = entry;
  }
  Pump();
  return taken;
}

// Outcomes kept for a caller count towards Ahead just like calls in flight, so room appears when
// one is taken, forgotten or goes stale. The limit is tested per tree, and a tree with several
// media devices can take entries_ beyond it.
void ProtocolInfoPrefetch::Pump() {
  DropStale();
  while (entries_.size() < Ahead && !waiting_.empty()) Start(PopWaiting());
}

void ProtocolInfoPrefetch::Start(const std::shared_ptr<Tree>& tree) {
  std::vector<GObjectRef<GUPnPDeviceInfo>> devices;
  // Without a UDN no devices are collected, so no call is made and the tree is settled at the end.
  if (!tree->udn.empty()) CollectTree(GUPNP_DEVICE_INFO(tree->root.Get()), &devices);
  size_t asked = 0;
  for (const GObjectRef<GUPnPDeviceInfo>& device : devices) {
    // Counts media devices looked at, not calls made; those with no usable ConnectionManager use
    // up the allowance too.
    if (asked == PerTree) break;
    const char* type = gupnp_device_info_get_device_type(device.Get());
    if (!StartsWith(type, MediaServerPrefix) && !StartsWith(type, MediaRendererPrefix)) continue;
    ++asked;
    // The first ConnectionManager of the list, the one the library calls.
    for (GObjectRef<GUPnPServiceInfo>& service :
         AdoptReversedList<GUPnPServiceInfo>(gupnp_device_info_list_services(device.Get()))) {
      if (!StartsWith(gupnp_service_info_get_service_type(service.Get()),
                      ConnectionManagerPrefix)) {
        continue;
      }
      if (std::shared_ptr<Entry> entry = StartService(tree->udn, service.Get())) {
        // If two devices of a tree share a control URL, the tree is listed twice and counted
        // twice, and Completed counts it down twice.
        entry->trees.push_back(tree);
        ++tree->unsettled;
      }
      break;
    }
  }
  // No call to wait for: announce now, as no Completed would do it later.
  if (tree->unsettled == 0) Settle(tree);
}

std::shared_ptr<ProtocolInfoPrefetch::Entry> ProtocolInfoPrefetch::StartService(
    const std::string& rootUdn, GUPnPServiceInfo* service) {
  const std::string controlUrl = ControlUrlOf(service);
  auto known = entries_.find(controlUrl);
  // A finished call leaves nothing to wait for, while one in flight is shared: the tree waits for
  // it instead of sending a second.
  if (known != entries_.end()) return known->second->done ? nullptr : known->second;
  if (!GUPNP_IS_SERVICE_PROXY(service) ||
      DeviceUrl::Check(controlUrl, gupnp_service_info_get_context(service)) !=
          DeviceUrl::Verdict::Usable) {
    return nullptr;
  }
  auto entry = std::make_shared<Entry>();
  entry->rootUdn = rootUdn;
  entry->controlUrl = controlUrl;
  entry->started = g_get_monotonic_time();
  entry->callTimeoutMilliseconds = actions_->CallTimeout();
  entries_[controlUrl] = entry;
  // The call may outlive this object; its outcome is then ignored. This needs the object to be
  // owned by a shared_ptr, otherwise self is empty and no outcome would arrive.
  std::weak_ptr<ProtocolInfoPrefetch> self = weak_from_this();
  ActionCall::Begin(actions_, GObjectRef<GUPnPServiceInfo>::Share(service), Action,
                    entry->callTimeoutMilliseconds, [self, entry](ActionCall::Outcome outcome) {
                      if (std::shared_ptr<ProtocolInfoPrefetch> prefetch = self.lock()) {
                        prefetch->Completed(entry, std::move(outcome));
                      }
                    });
  return entry;
}

void ProtocolInfoPrefetch::Completed(const std::shared_ptr<Entry>& entry,
                                     ActionCall::Outcome outcome) {
  const gint64 now = g_get_monotonic_time();
  auto joined = joined_.find(entry.get());
  if (joined != joined_.end()) {
    joined_.erase(joined);
    // The answer came before the deadline fired, so the source must go, or the waiter could be
    // answered twice.
    g_source_destroy(entry->deadline);
    g_source_unref(entry->deadline);
    entry->deadline = nullptr;
    Deliver deliver = std::move(entry->waiter);
    // The answer can still be past the caller's limit if the loop got to it before the deadline;
    // the caller gets a time-out then too.
    deliver(now - entry->started > Microseconds(entry->waiterTimeoutMilliseconds)
                ? TimedOut()
                : std::move(outcome));
  } else {
    auto kept = entries_.find(entry->controlUrl);
    // Take or Forget may have removed this entry, and a newer call to the same URL may have
    // replaced it; the outcome is then dropped instead of overwriting the newer one.
    if (kept != entries_.end() && kept->second == entry) {
      entry->done = true;
      entry->doneAt = now;
      entry->outcome = std::move(outcome);
    }
  }
  // Trees are settled after the outcome is stored, so that a caller reacting to the announcement
  // already finds it with Take.
  std::vector<std::shared_ptr<Tree>> trees;
  trees.swap(entry->trees);
  for (const std::shared_ptr<Tree>& tree : trees) {
    if (--tree->unsettled == 0) Settle(tree);
  }
  Pump();
}

void ProtocolInfoPrefetch::Settle(const std::shared_ptr<Tree>& tree) {
  Ready ready = std::move(tree->ready);
  // A moved-from callback need not be empty; clearing it makes sure a second Settle does nothing.
  tree->ready = nullptr;
  if (ready) ready();
}

void ProtocolInfoPrefetch::DropStale() {
  const gint64 now = g_get_monotonic_time();
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Calls in flight are never stale, however long they run.
    const bool stale = it->second->done && now - it->second->doneAt > KeepMicroseconds;
    it = stale ? entries_.erase(it) : std::next(it);
  }
}

gboolean ProtocolInfoPrefetch::OnDeadline(gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  ProtocolInfoPrefetch* owner = entry->owner;
  auto joined = owner->joined_.find(entry);
  if (joined == owner->joined_.end()) return G_SOURCE_REMOVE;
  // Keeps the entry alive once joined_ lets go of it, as data is only a bare pointer.
  std::shared_ptr<Entry> held = joined->second;
  owner->joined_.erase(joined);
  // Only the reference is dropped here; returning G_SOURCE_REMOVE makes the loop destroy the
  // source.
  g_source_unref(held->deadline);
  held->deadline = nullptr;
  // The call goes on; not kept nor waited for, its outcome only settles its trees.
  Deliver deliver = std::move(held->waiter);
  deliver(TimedOut());
  return G_SOURCE_REMOVE;
}
