#include "components/controlpoint/NewDeviceAdmission.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "components/controlpoint/MadeUpByebye.h"
#include "components/controlpoint/SsdpMessageKind.h"

namespace {

// While devices wait, a pass runs at least this often: places also come free
// without a report (a device taken that GSSDP never tracked is forgotten).
constexpr int64_t MostBetweenPasses = G_USEC_PER_SEC;

// Attaches `source` to the thread's main context, calling `callback` with `data`.
GSource* Attach(GSource* source, GSourceFunc callback, gpointer data) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, g_main_context_get_thread_default());
  return source;
}

// Destroys and lets go of *source, if there is one.
void Stop(GSource** source) {
  if (*source == nullptr) return;
  g_source_destroy(*source);
  g_source_unref(*source);
  *source = nullptr;
}

}  // namespace

NewDeviceAdmission::NewDeviceAdmission(std::string target, const ComponentLimits& limits)
    : target_(std::move(target)),
      gate_(NewDeviceGate::Limits{limits.newDevicesPerSecond, limits.newDeviceBurst,
                                  limits.devicesPerSource, limits.maxUnconfirmedDevices,
                                  limits.maxDevices}),
      waiting_(limits.devicesPerSource, limits.maxDevices),
      failedLoads_(4 * static_cast<size_t>(limits.maxUnconfirmedDevices)),
      alive_(std::make_shared<bool>(true)) {}

NewDeviceAdmission::~NewDeviceAdmission() { Clear(); }

bool NewDeviceAdmission::Admits(GSSDPClient* client, const char* from, guint port, int type,
                                SoupMessageHeaders* headers, const std::string& udn) {
  if (!IsNewDevice(type, headers) || gate_.Knows(udn)) return true;
  const std::string sender = from != nullptr ? from : "";
  const int64_t now = g_get_monotonic_time();
  const char* location = soup_message_headers_get_one(headers, "Location");
  if (failedLoads_.Holds(client, udn, location != nullptr ? location : "", now)) return false;
  // Once devices wait, the turns decide: a newcomer waits behind them.
  if (waiting_.Empty() && gate_.Admit(sender, udn, now)) return true;
  WaitingDevices::Message message = Copy(client, from, port, type, headers, udn);
  message.heardAt = now;
  Wait(sender, std::move(message));
  int64_t due = NewDeviceGate::kNever;
  ScheduleReplay(gate_.CanTake(sender, now, &due) ? now : std::min(due, now + MostBetweenPasses));
  return false;
}

void NewDeviceAdmission::Byebye(GSSDPClient* client, const std::string& udn) {
  waiting_.Forget(WaitKey(client, udn));
}

void NewDeviceAdmission::Tracked(const std::string& udn) { gate_.Tracked(udn); }

void NewDeviceAdmission::Confirmed(const std::string& udn) {
  gate_.Confirmed(udn);
  if (!waiting_.Empty()) ScheduleReplay(g_get_monotonic_time());
}

void NewDeviceAdmission::Gone(const std::string& udn) {
  gate_.Gone(udn);
  if (!waiting_.Empty()) ScheduleReplay(g_get_monotonic_time());
}

void NewDeviceAdmission::LoadFailed(GUPnPControlPoint* controlPoint, const std::string& usn,
                                    const std::string& udn, const std::string& location,
                                    bool anotherTry) {
  if (!gate_.Failed(udn, anotherTry)) {
    failedLoads_.Note(GSSDP_CLIENT(gupnp_control_point_get_context(controlPoint)), udn, location,
                      g_get_monotonic_time());
    ForgetLater(controlPoint, usn);
  }
  if (!waiting_.Empty()) ScheduleReplay(g_get_monotonic_time());
}

void NewDeviceAdmission::ClientGone(GSSDPClient* client) {
  waiting_.ForgetClient(client);
  failedLoads_.ForgetClient(client);
  forgets_.erase(std::remove_if(forgets_.begin(), forgets_.end(),
                                [client](const Forget& forget) {
                                  return GSSDP_CLIENT(gupnp_control_point_get_context(
                                             forget.controlPoint.Get())) == client;
                                }),
                 forgets_.end());
}

void NewDeviceAdmission::Clear() {
  Stop(&replay_);
  Stop(&forget_);
  forgets_.clear();
  gate_.Clear();
  waiting_.Clear();
  failedLoads_.Clear();
  loggedWait_ = false;
  loggedDrop_ = false;
}

bool NewDeviceAdmission::IsNewDevice(int type, SoupMessageHeaders* headers) const {
  const char* target = nullptr;
  if (type == SsdpSearchAnswer) {
    target = soup_message_headers_get_one(headers, "ST");
  } else if (type == SsdpAnnouncement) {
    const char* nts = soup_message_headers_get_one(headers, "NTS");
    if (nts == nullptr || strcmp(nts, "ssdp:alive") != 0) return false;
    target = soup_message_headers_get_one(headers, "NT");
  }
  // GSSDP tracks nothing of a message without a location.
  return target != nullptr && target_ == target &&
         soup_message_headers_get_one(headers, "USN") != nullptr &&
         (soup_message_headers_get_one(headers, "Location") != nullptr ||
          soup_message_headers_get_one(headers, "AL") != nullptr);
}

WaitingDevices::Message NewDeviceAdmission::Copy(GSSDPClient* client, const char* from, guint port,
                                                 int type, SoupMessageHeaders* headers,
                                                 const std::string& udn) {
  WaitingDevices::Message message;
  message.client = client;
  message.udn = udn;
  message.from = from != nullptr ? from : "";
  message.port = port;
  message.type = type;
  for (const char* const* name = WaitingDevices::kKeptHeaders; *name != nullptr; ++name) {
    const char* value = soup_message_headers_get_one(headers, *name);
    if (value != nullptr) message.headers.emplace_back(*name, value);
  }
  return message;
}

std::string NewDeviceAdmission::WaitKey(const void* client, const std::string& udn) {
  char prefix[32];
  snprintf(prefix, sizeof prefix, "%p ", client);
  return prefix + udn;
}

void NewDeviceAdmission::Wait(const std::string& sender, WaitingDevices::Message message) {
  const std::string udn = message.udn;
  const WaitingDevices::Kept kept = waiting_.Keep(sender, WaitKey(message.client, udn),
                                                  std::move(message), gate_.IsDoubtful(sender));
  if (kept == WaitingDevices::Kept::kNotKept) {
    if (!loggedDrop_) {
      g_message(
          "new root device %s announced by %s is left out until it is heard again: its sender "
          "has its share of the devices waiting, or all places are held (%zu waiting, %zu "
          "tracked)",
          udn.c_str(), sender.c_str(), waiting_.Count(), gate_.Count());
    }
    loggedDrop_ = true;
    return;
  }
  if (!loggedWait_) {
    g_message(
        "new root devices wait for their turn, first %s announced by %s: more are announced, "
        "or faster, than the component takes at once (%zu devices tracked, %zu unconfirmed)",
        udn.c_str(), sender.c_str(), gate_.Count(), gate_.Unconfirmed());
  }
  loggedWait_ = true;
}

void NewDeviceAdmission::Replay() {
  const int64_t now = g_get_monotonic_time();
  int64_t next = now + MostBetweenPasses;
  auto canTake = [this, now, &next](const std::string& source) {
    int64_t due = NewDeviceGate::kNever;
    if (gate_.CanTake(source, now, &due)) return true;
    next = std::min(next, due);
    return false;
  };
  auto isDoubtful = [this](const std::string& source) { return gate_.IsDoubtful(source); };
  std::weak_ptr<bool> alive = alive_;
  WaitingDevices::Device device;
  while (gate_.HasPlace() && waiting_.Next(canTake, isDoubtful, &device)) {
    // Taken meanwhile (heard on another client, say): it passes as it is.
    if (!gate_.Knows(device.message.udn)) gate_.Take(device.source, device.message.udn, now);
    Resend(device);
    if (alive.expired()) return;
  }
  if (waiting_.Empty()) {
    loggedWait_ = false;
    loggedDrop_ = false;
    return;
  }
  ScheduleReplay(next);
}

void NewDeviceAdmission::Resend(const WaitingDevices::Device& device) {
  const WaitingDevices::Message& message = device.message;
  SoupMessageHeaders* headers =
      soup_message_headers_new(message.type == SsdpSearchAnswer ? SOUP_MESSAGE_HEADERS_RESPONSE
                                                                : SOUP_MESSAGE_HEADERS_REQUEST);
  for (const auto& header : message.headers) {
    soup_message_headers_append(headers, header.first.c_str(), header.second.c_str());
  }
  // The message goes through the search's own handler again, which the gate now lets
  // pass, and on to GSSDP.
  auto* client = static_cast<GSSDPClient*>(const_cast<void*>(message.client));
  std::weak_ptr<bool> alive = alive_;
  resentHeardAt_ = message.heardAt;
  g_signal_emit_by_name(client, "message-received", message.from.c_str(), message.port,
                        message.type, headers);
  soup_message_headers_unref(headers);
  if (!alive.expired()) resentHeardAt_ = 0;
}

void NewDeviceAdmission::ScheduleReplay(int64_t at) {
  if (replay_ != nullptr && replayAt_ <= at) return;
  Stop(&replay_);
  replayAt_ = at;
  const int64_t wait = std::max<int64_t>(0, at - g_get_monotonic_time());
  replay_ = Attach(g_timeout_source_new(static_cast<guint>((wait + 999) / 1000)),
                   &NewDeviceAdmission::OnReplay, this);
}

gboolean NewDeviceAdmission::OnReplay(gpointer self) {
  auto* admission = static_cast<NewDeviceAdmission*>(self);
  Stop(&admission->replay_);
  admission->Replay();
  return G_SOURCE_REMOVE;
}

void NewDeviceAdmission::ForgetLater(GUPnPControlPoint* controlPoint, const std::string& usn) {
  forgets_.push_back(Forget{GObjectRef<GUPnPControlPoint>::Share(controlPoint), usn});
  if (forget_ != nullptr) return;
  // Never inside GSSDP's own handling of a message: from the loop, first thing.
  GSource* idle = g_idle_source_new();
  g_source_set_priority(idle, G_PRIORITY_HIGH);
  forget_ = Attach(idle, &NewDeviceAdmission::OnForget, this);
}

void NewDeviceAdmission::ForgetNow() {
  std::vector<Forget> forgets;
  forgets.swap(forgets_);
  std::weak_ptr<bool> alive = alive_;
  for (const Forget& forget : forgets) {
    ownMessage_ = true;
    MadeUpByebye::Hand(gupnp_control_point_get_context(forget.controlPoint.Get()), target_,
                       forget.usn);
    if (alive.expired()) return;
    ownMessage_ = false;
  }
}

gboolean NewDeviceAdmission::OnForget(gpointer self) {
  auto* admission = static_cast<NewDeviceAdmission*>(self);
  Stop(&admission->forget_);
  admission->ForgetNow();
  return G_SOURCE_REMOVE;
}
