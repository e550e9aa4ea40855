#include "tests/sim/SimulatedRoot.h"

#include <libsoup/soup.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <utility>

#include "tests/sim/ActionAnswerServer.h"
#include "tests/sim/DescriptionServer.h"
#include "tests/sim/DescriptionWriter.h"
#include "tests/sim/LocalNetwork.h"

namespace {

// Contexts tried for a root device that takes any free port (see NewContext).
constexpr int kAnyPortAttempts = 8;

// GSSDP 1.6 and libsoup 3 leak a little of what their own calls allocate: socket
// addresses while a context and its root device are set up, and the socket of
// every connection libsoup accepts. Under AddressSanitizer these stay out of the
// leak report, so that it shows our leaks alone.
class LibraryLeaksIgnored {
 public:
  // What the thread allocates until the destructor runs is left out of the leak report, so the
  // scope should hold the library call and little else; a wider one would hide leaks of the
  // simulator too.
  LibraryLeaksIgnored() { Track(false); }
  ~LibraryLeaksIgnored() { Track(true); }
  LibraryLeaksIgnored(const LibraryLeaksIgnored&) = delete;
  LibraryLeaksIgnored& operator=(const LibraryLeaksIgnored&) = delete;

  // For an object the library has already allocated outside such a scope.
  static void Object(const void* object) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(object);
#else
    (void)object;
#endif
  }

 private:
  static void Track(bool on) {
#if defined(__SANITIZE_ADDRESS__)
    on ? __lsan_enable() : __lsan_disable();
#else
    (void)on;
#endif
  }
};

// Room for the announcements of a few hundred devices arriving at once.
constexpr int kReceiveBufferBytes = 8 << 20;

// The message types of GSSDPClient's "message-received" signal.
constexpr gint kDiscoveryRequest = 0;
constexpr gint kAnnouncement = 2;

const char kGarbageBody[] = "This is not a SOAP envelope.\n";

// Where a hostile root serves its own description and those of its fresh copies.
const char kGeneratedPath[] = "/generated";
const char kGeneratedRoot[] = "description";

// The user agent of the device's own HTTP session (GUPnP fetches the service
// descriptions it serves to introspect them); those requests are not recorded.
const char kOwnUserAgent[] = "tevds-devsim-self";

// The headers that say who asks: the client identity headers (X-AV-*) and the
// User-Agent.
void AddIdentityHeader(const char* name, const char* value, gpointer fields) {
  if (g_ascii_strncasecmp(name, "X-AV-", 5) != 0 && g_ascii_strcasecmp(name, "User-Agent") != 0) {
    return;
  }
  static_cast<std::vector<std::string>*>(fields)->push_back(std::string(name) + ": " + value);
}

void AppendIdentityHeaders(SoupMessageHeaders* headers, std::vector<std::string>* fields) {
  soup_message_headers_foreach(headers, AddIdentityHeader, fields);
}

// Collects the USNs that the device and its descendants should announce. A device uuid:a of type T
// with a service S gives uuid:a, uuid:a::T and uuid:a::S. Two services of one type share a USN,
// and the set counts it once. A USN added here that never goes out would keep Announced false for
// good.
void AddUsns(const DeviceConfig& device, std::set<std::string>* usns) {
  usns->insert(device.udn);
  usns->insert(device.udn + "::" + device.deviceType);
  for (const std::string& type : device.otherServices) usns->insert(device.udn + "::" + type);
  if (device.connectionManagerVersion != 0)
    usns->insert(device.udn + "::" + DescriptionWriter::ConnectionManagerType(device));
  for (const DeviceConfig& child : device.embedded) AddUsns(child, usns);
}

// The device object of `info` or of a device embedded in it (at any depth) whose
// UDN is `udn`, with a reference of its own; null when there is none.
GUPnPDeviceInfo* FindDevice(GUPnPDeviceInfo* info, const std::string& udn) {
  const char* own = gupnp_device_info_get_udn(info);
  // The caller gets a reference of its own, so the result survives the release of the child list
  // that the recursion found it in.
  if (own != nullptr && udn == own) return GUPNP_DEVICE_INFO(g_object_ref(info));
  GList* children = gupnp_device_info_list_devices(info);
  GUPnPDeviceInfo* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindDevice(GUPNP_DEVICE_INFO(child->data), udn);
  g_list_free_full(children, g_object_unref);
  return found;
}

}  // namespace

// Callback data for one ConnectionManager. The address is handed to GUPnP and libsoup, so each
// endpoint is allocated separately and stays put while endpoints_ grows. The device pointer leads
// into the root's config_, which must not be changed or moved while endpoints exist.
struct SimulatedRoot::Endpoint {
  SimulatedRoot* root;
  const DeviceConfig* device;
  // Set when GUPnP's service answers the control URL; HTTP-status and garbage
  // faults, and hostile answers, are served by a handler of our own instead.
  GObjectRef<GUPnPService> service;
};

// One delayed answer, with either action or message set and the other null. The timer gets the
// entry's address as its data, so pending_ has to be a container that leaves its elements in place
// when others are added or erased.
struct SimulatedRoot::PendingAnswer {
  Endpoint* endpoint;
  GUPnPServiceAction* action;  // a held action of GUPnP's service, or
  SoupServerMessage* message;  // a paused message of our own handler (referenced)
  guint source;
};

SimulatedRoot::SimulatedRoot(const DeviceConfig& config, std::string iface, std::string address,
                             guint messageDelayMs, std::string folder, RequestLog* log,
                             std::function<void()> onProgress)
    : config_(config),
      iface_(std::move(iface)),
      address_(std::move(address)),
      messageDelayMs_(messageDelayMs),
      folder_(std::move(folder)),
      log_(log),
      onProgress_(std::move(onProgress)) {
  // The one USN that only a root device has, so AddUsns, which also runs for embedded devices,
  // leaves it out.
  expected_.insert(config_.udn + "::upnp:rootdevice");
  AddUsns(config_, &expected_);
}

SimulatedRoot::~SimulatedRoot() {
  ignored_.clear();
  while (!pending_.empty()) {
    g_source_remove(pending_.front().source);
    Finish(&pending_.front());
  }
  fresh_.reset();
  ownAnnouncements_.Reset();
  if (context_) {
    if (IsHostile()) gupnp_context_remove_server_handler(context_.Get(), kGeneratedPath);
    g_signal_handlers_disconnect_by_data(context_.Get(), this);
    g_signal_handlers_disconnect_by_data(gupnp_context_get_server(context_.Get()), this);
    for (auto& endpoint : endpoints_) {
      if (endpoint->service) continue;
      std::string path = DescriptionWriter::ConnectionManagerControlPath(*endpoint->device);
      gupnp_context_remove_server_handler(context_.Get(), path.c_str());
    }
  }
  endpoints_.clear();
  device_.Reset();
  context_.Reset();
}

// Has to come before Start: Prepare creates a context of its own unless shared_ is set. The file
// name given here keeps roots apart that write their descriptions to one folder.
void SimulatedRoot::ShareContext(GUPnPContext* context, std::string descriptionFile) {
  context_ = GObjectRef<GUPnPContext>::Share(context);
  descriptionFile_ = std::move(descriptionFile);
  shared_ = true;
}

bool SimulatedRoot::Start(std::string* error) {
  if (!Prepare(error)) return false;
  Announce();
  return true;
}

// Returns a context the caller owns, or null with error set. Both callers adopt it and read the
// error's message on failure.
GUPnPContext* SimulatedRoot::NewContext(const std::string& iface, const std::string& address,
                                        int port, GError** error) {
  g_autoptr(GInetAddress) inet = g_inet_address_new_from_string(address.c_str());
  if (inet == nullptr) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "'%s' is not an address",
                address.c_str());
    return nullptr;
  }
  // Asked for any port, GUPnP 1.6 serves HTTP on the number of the random UDP port
  // its SSDP socket got, which a TCP socket on the same address may hold already;
  // a new context draws a new port.
  const int attempts = port == 0 ? kAnyPortAttempts : 1;
  GUPnPContext* context = nullptr;
  // A given port gets a single attempt, since trying again would ask for the same number; port 0
  // gets up to eight.
  for (int attempt = 0; context == nullptr && attempt < attempts; ++attempt) {
    // A GError has to be cleared before the next call may set it. The error of the last attempt is
    // left for the caller.
    if (attempt > 0) g_clear_error(error);
    LibraryLeaksIgnored ignored;
    context = gupnp_context_new_full(iface.c_str(), inet, static_cast<guint>(port),
                                     GSSDP_UDA_VERSION_1_0, error);
  }
  if (context != nullptr) {
    // This name is how OnRequestRead recognises the simulator's own fetches and keeps them out of
    // the log.
    soup_session_set_user_agent(gupnp_context_get_session(context), kOwnUserAgent);
  }
  return context;
}

// Connected once per context, by whoever creates it. The data is null, so the disconnecting by
// data in a root's destructor leaves this handler in place for the other roots on a shared
// context.
void SimulatedRoot::IgnoreAcceptedSockets(GUPnPContext* context) {
  g_signal_connect(gupnp_context_get_server(context), "request-started",
                   G_CALLBACK(OnRequestStarted), nullptr);
}

bool SimulatedRoot::Prepare(std::string* error) {
  const std::string file =
      descriptionFile_.empty() ? DescriptionWriter::kDescriptionFile : descriptionFile_;
  // The description has to be on disk before gupnp_root_device_new, which loads it from the
  // folder.
  if (!DescriptionWriter::Write(config_, folder_, file, error)) return false;
  g_autoptr(GError) gerror = nullptr;
  if (!shared_) {
    context_ = GObjectRef<GUPnPContext>::Adopt(NewContext(iface_, address_, config_.port, &gerror));
    if (!context_) {
      *error = "no context on " + iface_ + " " + address_ + ": " + gerror->message;
      return false;
    }
    // Connected for a context of its own only. On a shared one SharedContext hears the signal and
    // calls HearSsdpMessage, and a second connection would log each search twice.
    g_signal_connect(context_.Get(), "message-received", G_CALLBACK(OnSsdpMessage), this);
    IgnoreAcceptedSockets(context_.Get());
  }
  // Every root on a shared context connects to the same server and so sees the requests for all of
  // them; OnRequestRead sorts out which are its own.
  g_signal_connect(gupnp_context_get_server(context_.Get()), "request-read",
                   G_CALLBACK(OnRequestRead), this);

  {
    LibraryLeaksIgnored ignored;
    device_ = GObjectRef<GUPnPRootDevice>::Adopt(
        gupnp_root_device_new(context_.Get(), file.c_str(), folder_.c_str(), &gerror));
  }
  if (!device_) {
    *error = "no root device " + config_.udn + ": " + gerror->message;
    return false;
  }
  // Gathers the endpoints of the whole tree first; the loop then attaches each to the device GUPnP
  // has just made, which is why this follows the creation of device_.
  CollectEndpoints(config_);
  for (auto& endpoint : endpoints_) {
    if (!AttachService(endpoint.get(), error)) return false;
  }
  // The description URL as GUPnP sees it. PrepareHostile may replace it, and Announce compares the
  // two to decide who does the announcing.
  location_ = gupnp_device_info_get_location(GUPNP_DEVICE_INFO(device_.Get()));
  gssdp_resource_group_set_message_delay(gupnp_root_device_get_ssdp_resource_group(device_.Get()),
                                         messageDelayMs_);
  if (!DescriptionWriter::WriteServed(config_, folder_, file, error) || !PrepareHostile(error)) {
    return false;
  }
  // For a shared context, SharedContext::Open has done this with a size of its own.
  if (!shared_) LocalNetwork::EnlargeReceiveBuffers(kReceiveBufferBytes);
  return true;
}

void SimulatedRoot::Vanish() {
  if (vanished_ || !CanVanish()) return;
  vanished_ = true;
  g_object_set(context_.Get(), "active", FALSE, nullptr);
  if (config_.vanish == VanishKind::kKill) {
    soup_server_disconnect(gupnp_context_get_server(context_.Get()));
  }
}

bool SimulatedRoot::Return(std::string* error) {
  if (!vanished_) return true;
  vanished_ = false;
  for (const GObjectRef<SoupServerMessage>& message : ignored_) {
    soup_server_message_unpause(message.Get());
  }
  ignored_.clear();
  if (config_.vanish == VanishKind::kKill) {
    g_autoptr(GInetAddress) inet = g_inet_address_new_from_string(address_.c_str());
    g_autoptr(GSocketAddress) socket = g_inet_socket_address_new(
        inet, static_cast<guint16>(gupnp_context_get_port(context_.Get())));
    g_autoptr(GError) gerror = nullptr;
    if (!soup_server_listen(gupnp_context_get_server(context_.Get()), socket,
                            static_cast<SoupServerListenOptions>(0), &gerror)) {
      *error = "[" + config_.id + "] cannot listen again: " + gerror->message;
      return false;
    }
  }
  g_object_set(context_.Get(), "active", TRUE, nullptr);
  return true;
}

void SimulatedRoot::Ignore(SoupServerMessage* message) {
  // Answered with 503 should the root come back; until then the request waits.
  soup_server_message_set_status(message, SOUP_STATUS_SERVICE_UNAVAILABLE, nullptr);
  soup_server_message_pause(message);
  ignored_.push_back(GObjectRef<SoupServerMessage>::Share(message));
}

// Counts the modes that need the /generated handler, another LOCATION or fresh devices. A root
// with only urlBase, controlUrl or entries set is not among them and starts like an ordinary one.
bool SimulatedRoot::IsHostile() const {
  return config_.description != DescriptionKind::kNormal || !config_.location.empty() ||
         config_.newUdnsPerSecond > 0 || config_.answersWithNewUdn;
}

bool SimulatedRoot::PrepareHostile(std::string* error) {
  if (CanVanish() && shared_) {
    *error = "[" + config_.id + "]: a root that vanishes needs an address of its own";
    return false;
  }
  if (!IsHostile()) return true;
  if (shared_) {
    *error = "[" + config_.id + "]: hostile modes need a root of its own address";
    return false;
  }
  const std::string base = "http://" + address_ + ":" +
                           std::to_string(gupnp_context_get_port(context_.Get())) + kGeneratedPath +
                           "/";
  gupnp_context_add_server_handler(context_.Get(), FALSE, kGeneratedPath, OnGeneratedRequest, this,
                                   nullptr);
  if (config_.description != DescriptionKind::kNormal) location_ = base + kGeneratedRoot + ".xml";
  if (!config_.location.empty()) location_ = config_.location;
  if (config_.newUdnsPerSecond > 0 || config_.answersWithNewUdn) {
    std::vector<std::string> senders;
    if (config_.madeUpSenders > 0 &&
        (!LocalNetwork::Plan(config_.madeUpFrom, config_.madeUpSenders, &senders, error) ||
         !(config_.madeUpAssigned ? LocalNetwork::EnsureAddresses(iface_, senders, folder_, error)
                                  : LocalNetwork::CheckUnassigned(iface_, senders, error)))) {
      return false;
    }
    fresh_ = std::make_unique<FreshDevices>(address_, base, config_.newUdnsPerSecond,
                                            config_.answersWithNewUdn, std::move(senders),
                                            config_.madeUpAssigned);
    if (!fresh_->Start(error)) return false;
  }
  return true;
}

bool SimulatedRoot::NamesItsOwnLocation() const {
  return location_ != gupnp_device_info_get_location(GUPNP_DEVICE_INFO(device_.Get()));
}

// A root that names another LOCATION than GUPnP's announces itself: the root device,
// its UDN and its type, at that location.
void SimulatedRoot::Announce() {
  // Starts a new round: what was heard in an earlier one no longer counts, and NoteAnnouncement
  // ignores goodbyes until Withdraw.
  withdrawing_ = false;
  alive_.clear();
  if (!NamesItsOwnLocation()) {
    gupnp_root_device_set_available(device_.Get(), TRUE);
    return;
  }
  // The group is built on the first call and kept, so announcing again after Withdraw only makes
  // it available once more.
  if (!ownAnnouncements_) {
    ownAnnouncements_ = GObjectRef<GSSDPResourceGroup>::Adopt(
        gssdp_resource_group_new(GSSDP_CLIENT(context_.Get())));
    GSSDPResourceGroup* group = ownAnnouncements_.Get();
    gssdp_resource_group_set_message_delay(group, messageDelayMs_);
    const std::string& udn = config_.udn;
    const std::string& type = config_.deviceType;
    gssdp_resource_group_add_resource_simple(
        group, "upnp:rootdevice", (udn + "::upnp:rootdevice").c_str(), location_.c_str());
    gssdp_resource_group_add_resource_simple(group, udn.c_str(), udn.c_str(), location_.c_str());
    gssdp_resource_group_add_resource_simple(group, type.c_str(), (udn + "::" + type).c_str(),
                                             location_.c_str());
    // Replaces the set made by the constructor. This group announces neither services nor embedded
    // devices, and waiting for their USNs would keep Announced false.
    expected_ = {udn + "::upnp:rootdevice", udn, udn + "::" + type};
  }
  gssdp_resource_group_set_available(ownAnnouncements_.Get(), TRUE);
}

// Walks the tree with a stack of its own instead of recursion. The root's UDN comes first; the
// children of a device follow in reverse order, so callers should not rely on file order.
std::vector<std::string> SimulatedRoot::Udns() const {
  std::vector<std::string> udns;
  std::vector<const DeviceConfig*> pending = {&config_};
  while (!pending.empty()) {
    const DeviceConfig* device = pending.back();
    pending.pop_back();
    udns.push_back(device->udn);
    for (const DeviceConfig& child : device->embedded) pending.push_back(&child);
  }
  return udns;
}

// Keeps the address of each device, so the argument has to be config_ or a device inside it, never
// a temporary copy.
void SimulatedRoot::CollectEndpoints(const DeviceConfig& device) {
  if (device.connectionManagerVersion != 0)
    endpoints_.push_back(std::unique_ptr<Endpoint>(new Endpoint{this, &device, {}}));
  for (const DeviceConfig& child : device.embedded) CollectEndpoints(child);
}

bool SimulatedRoot::AttachService(Endpoint* endpoint, std::string* error) {
  const DeviceConfig& device = *endpoint->device;
  if (device.fault == FaultKind::kHttpStatus || device.fault == FaultKind::kGarbage ||
      device.answer != AnswerKind::kNormal) {
    std::string path = DescriptionWriter::ConnectionManagerControlPath(device);
    gupnp_context_add_server_handler(context_.Get(), FALSE, path.c_str(), OnControlRequest,
                                     endpoint, nullptr);
    return true;
  }
  GUPnPDeviceInfo* info = FindDevice(GUPNP_DEVICE_INFO(device_.Get()), device.udn);
  GUPnPServiceInfo* service =
      info == nullptr ? nullptr
                      : gupnp_device_info_get_service(
                            info, DescriptionWriter::ConnectionManagerType(device).c_str());
  if (info != nullptr) g_object_unref(info);
  if (service == nullptr || !GUPNP_IS_SERVICE(service)) {
    if (service != nullptr) g_object_unref(service);
    *error = "GUPnP made no ConnectionManager for " + device.udn;
    return false;
  }
  endpoint->service = GObjectRef<GUPnPService>::Adopt(GUPNP_SERVICE(service));
  // GUPnP answers 401 Invalid Action by itself for actions without a handler of their
  // own (a handler connected without the detail does not count).
  g_signal_connect(service, "action-invoked::GetProtocolInfo", G_CALLBACK(OnActionInvoked),
                   endpoint);
  return true;
}

void SimulatedRoot::Withdraw() {
  // Held answers are sent before the goodbyes, so no client is left waiting on a device that has
  // gone.
  while (!pending_.empty()) {
    g_source_remove(pending_.front().source);
    Finish(&pending_.front());
  }
  // Set before the goodbyes are sent, because NoteAnnouncement counts them only while this flag is
  // on. Old ones are cleared for the same reason: Withdrawn must tell about this round.
  withdrawing_ = true;
  byebye_.clear();
  if (fresh_) fresh_->Stop();
  // The group exists only when Announce used it in place of GUPnP's own, so the goodbyes go out
  // the way the announcements did.
  if (ownAnnouncements_) {
    gssdp_resource_group_set_available(ownAnnouncements_.Get(), FALSE);
  } else if (device_) {
    gupnp_root_device_set_available(device_.Get(), FALSE);
  }
}

// Comparing sizes is enough, because NoteAnnouncement puts nothing into the set that is not in
// expected_.
bool SimulatedRoot::Announced() const { return alive_.size() == expected_.size(); }

bool SimulatedRoot::Withdrawn() const {
  return withdrawing_ && (vanished_ || byebye_.size() == expected_.size());
}

// Lists the USNs not yet heard, separated by spaces, for the phase the root is in: goodbyes after
// Withdraw, otherwise announcements. The text is empty once the phase is complete.
std::string SimulatedRoot::MissingAnnouncements() const {
  const std::set<std::string>& seen = withdrawing_ ? byebye_ : alive_;
  std::string missing;
  for (const std::string& usn : expected_) {
    if (seen.count(usn) == 0) missing += (missing.empty() ? "" : " ") + usn;
  }
  return missing;
}

void SimulatedRoot::Defer(Endpoint* endpoint, GUPnPServiceAction* action,
                          SoupServerMessage* message) {
  // The entry is stored first with source 0, since the timer needs its final address; the source
  // id is filled in afterwards for Withdraw and the destructor to cancel.
  pending_.push_back(PendingAnswer{endpoint, action, message, 0});
  PendingAnswer* pending = &pending_.back();
  pending->source =
      g_timeout_add(static_cast<guint>(endpoint->device->delayMs), OnDelayElapsed, pending);
}

// Sends a held answer and erases its entry, so the pointer is dead on return. It does not touch
// the timer: the callers outside the timer remove the source first, and the timer callback ends
// its own source.
void SimulatedRoot::Finish(PendingAnswer* pending) {
  if (pending->action != nullptr) {
    AnswerAction(*pending->endpoint, pending->action);
  } else {
    AnswerRaw(*pending->endpoint, pending->message);
    // The response has to be set before this, as unpausing lets libsoup send it. The unref then
    // drops the reference OnControlRequest took.
    soup_server_message_unpause(pending->message);
    g_object_unref(pending->message);
  }
  // The entry is found by address because the timer callback has a pointer and no iterator.
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (&*it == pending) {
      pending_.erase(it);
      break;
    }
  }
}

// Serves devices with no fault or a SOAP fault; AttachService sends the other two kinds to
// AnswerRaw.
void SimulatedRoot::AnswerAction(const Endpoint& endpoint, GUPnPServiceAction* action) {
  const DeviceConfig& device = *endpoint.device;
  if (device.fault == FaultKind::kSoapFault) {
    gupnp_service_action_return_error(action, static_cast<guint>(device.faultCode),
                                      device.faultDescription.c_str());
    return;
  }
  // Both output arguments are set before the action is returned, and the null ends the variable
  // argument list.
  gupnp_service_action_set(action, "Source", G_TYPE_STRING, device.source.c_str(), "Sink",
                           G_TYPE_STRING, device.sink.c_str(), nullptr);
  gupnp_service_action_return_success(action);
}

void SimulatedRoot::AnswerRaw(const Endpoint& endpoint, SoupServerMessage* message) {
  const DeviceConfig& device = *endpoint.device;
  if (device.answer != AnswerKind::kNormal) {
    ActionAnswerServer::Answer(message, device);
    return;
  }
  if (device.fault == FaultKind::kGarbage) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/xml; charset=\"utf-8\"", SOUP_MEMORY_STATIC,
                                     kGarbageBody, strlen(kGarbageBody));
    return;
  }
  soup_server_message_set_status(message, static_cast<guint>(device.faultCode), nullptr);
  std::string body = "<html><body><h1>" + std::to_string(device.faultCode) + " " +
                     soup_status_get_phrase(static_cast<guint>(device.faultCode)) +
                     "</h1></body></html>\n";
  soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

void SimulatedRoot::OnSsdpMessage(GSSDPClient*, const char* fromIp, guint fromPort, gint type,
                                  SoupMessageHeaders* headers, gpointer self) {
  static_cast<SimulatedRoot*>(self)->HearSsdpMessage(fromIp, fromPort, type, headers);
}

void SimulatedRoot::HearSsdpMessage(const char* fromIp, guint fromPort, gint type,
                                    SoupMessageHeaders* headers) {
  if (type == kDiscoveryRequest) {
    const char* target = soup_message_headers_get_one(headers, "ST");
    std::vector<std::string> fields = {"msearch", config_.udn,
                                       std::string(fromIp) + ":" + std::to_string(fromPort),
                                       "M-SEARCH", target != nullptr ? target : ""};
    AppendIdentityHeaders(headers, &fields);
    log_->Write(fields);
    if (fresh_) fresh_->Searched(fromIp, fromPort, target);
    return;
  }
  if (type != kAnnouncement) return;
  const char* nts = soup_message_headers_get_one(headers, "NTS");
  const char* usn = soup_message_headers_get_one(headers, "USN");
  if (nts != nullptr && usn != nullptr) NoteAnnouncement(fromIp, nts, usn);
}

void SimulatedRoot::NoteAnnouncement(const std::string& fromIp, const std::string& nts,
                                     const std::string& usn) {
  // The same USN sent from another address does not count, nor does a USN this root is not
  // expected to announce.
  if (address_ != fromIp || expected_.count(usn) == 0) return;
  if (nts == "ssdp:alive") {
    alive_.insert(usn);
  } else if (nts == "ssdp:byebye" && withdrawing_) {
    byebye_.insert(usn);
  } else {
    return;
  }
  // Runs for repeats as well: a USN heard twice leaves the set unchanged but still calls back, so
  // the callback has to look at Announced or Withdrawn for itself.
  onProgress_();
}

// A connection starts its first request as soon as it is accepted; a client that
// leaves before its request is complete never reaches "request-read".
void SimulatedRoot::OnRequestStarted(SoupServer*, SoupServerMessage* message, gpointer) {
  LibraryLeaksIgnored::Object(soup_server_message_get_socket(message));
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection",
                               "close");
}

void SimulatedRoot::OnRequestRead(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto* root = static_cast<SimulatedRoot*>(self);
  if (root->vanished_) {
    root->Ignore(message);
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const char* agent = soup_message_headers_get_one(headers, "User-Agent");
  if (agent != nullptr && strcmp(agent, kOwnUserAgent) == 0) return;
  GUri* uri = soup_server_message_get_uri(message);
  std::string target = g_uri_get_path(uri);
  if (root->shared_ && !root->OwnsPath(target)) return;
  if (g_uri_get_query(uri) != nullptr) target += std::string("?") + g_uri_get_query(uri);
  const char* from = soup_server_message_get_remote_host(message);
  std::vector<std::string> fields = {"http", root->config_.udn, from != nullptr ? from : "",
                                     soup_server_message_get_method(message), target};
  AppendIdentityHeaders(headers, &fields);
  root->log_->Write(fields);
}

void SimulatedRoot::OnActionInvoked(GUPnPService*, GUPnPServiceAction* action, gpointer endpoint) {
  auto* target = static_cast<Endpoint*>(endpoint);
  // Returning without answering leaves the action open; Finish completes it when the timer fires
  // or the root is withdrawn.
  if (target->device->delayMs > 0) {
    target->root->Defer(target, action, nullptr);
    return;
  }
  AnswerAction(*target, action);
}

void SimulatedRoot::OnControlRequest(SoupServer*, SoupServerMessage* message, const char*,
                                     GHashTable*, gpointer endpoint) {
  auto* target = static_cast<Endpoint*>(endpoint);
  if (target->device->delayMs > 0) {
    // Without the pause libsoup would send the response as soon as this handler returns. The extra
    // reference keeps the message alive until Finish.
    soup_server_message_pause(message);
    target->root->Defer(target, nullptr, SOUP_SERVER_MESSAGE(g_object_ref(message)));
    return;
  }
  AnswerRaw(*target, message);
}

bool SimulatedRoot::OwnsPath(const std::string& path) const {
  // The location is a full URL and the path only its end, so the comparison is made from the back.
  if (location_.size() >= path.size() &&
      location_.compare(location_.size() - path.size(), path.size(), path) == 0) {
    return true;
  }
  // Service files and URLs are named after the device's index: cm-7.xml, cm-7/control,
  // svc-7-1.xml (DescriptionWriter).
  std::vector<const DeviceConfig*> pending = {&config_};
  while (!pending.empty()) {
    const DeviceConfig* device = pending.back();
    pending.pop_back();
    const std::string index = std::to_string(device->index);
    // The character after the number is part of the prefix, so device 7 claims /cm-7.xml and
    // /cm-7/control but not /cm-70.xml.
    for (const std::string& prefix :
         {"/cm-" + index + ".", "/cm-" + index + "/", "/svc-" + index + "-"}) {
      if (path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    for (const DeviceConfig& child : device->embedded) pending.push_back(&child);
  }
  return false;
}

// /generated/description.xml is the root's own description, /generated/UUID.xml that
// of its copy under uuid:UUID; either answered as the root's configuration says.
void SimulatedRoot::OnGeneratedRequest(SoupServer*, SoupServerMessage* message, const char* path,
                                       GHashTable*, gpointer self) {
  auto* root = static_cast<SimulatedRoot*>(self);
  // What is left starts with the slash: /generated/description.xml gives "/description.xml", and
  // /generated alone gives an empty name, which is answered with 404.
  std::string name = path + strlen(kGeneratedPath);
  // The shortest name accepted has 6 characters: the slash, one character and ".xml". Testing the
  // size first keeps the index and the subtraction in range.
  if (name.size() < 6 || name[0] != '/' || name.compare(name.size() - 4, 4, ".xml") != 0) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  // Drops the slash in front and the four characters of ".xml": from the 16 of "/description.xml"
  // the 11 of "description" remain.
  name = name.substr(1, name.size() - 5);
  if (name == kGeneratedRoot) {
    DescriptionServer::Answer(message, root->config_);
    return;
  }
  // Works on a copy, so config_ and the endpoints that point into it stay as they are. Only the
  // root's UDN changes; embedded devices keep theirs.
  DeviceConfig copy = root->config_;
  copy.udn = "uuid:" + name;
  DescriptionServer::Answer(message, copy);
}

gboolean SimulatedRoot::OnDelayElapsed(gpointer pending) {
  auto* answer = static_cast<PendingAnswer*>(pending);
  answer->endpoint->root->Finish(answer);
  // The source ends itself here, which is why Finish need not remove it. The answer has been
  // erased by now and must not be used.
  return G_SOURCE_REMOVE;
}
