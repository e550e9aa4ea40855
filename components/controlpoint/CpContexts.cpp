/*
 * Keeps the GUPnP contexts that searches and fetches run on, sets each one up, and tells the
 * observers as contexts come and go. With interfaces named, an AddressWatch triggers
 * FollowAddresses, which makes and drops contexts itself; otherwise a GUPnP context manager
 * reports them by signal. Both ways end in Add and Remove, which keep contexts_ and readers_ in
 * step. HTTP headers are read from their shared list at each request, whereas SSDP headers are
 * copied into the contexts, so a change reaches existing ones through ApplySsdpHeaders.
 */
#include "components/controlpoint/CpContexts.h"

#include <algorithm>

#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/SsdpSockets.h"
#include "components/controlpoint/UserAgent.h"

namespace {

void OnRequestQueued(SoupSession*, SoupMessage* message, gpointer data) {
  auto* headers = static_cast<std::shared_ptr<HeaderList>*>(data);
  SoupMessageHeaders* request = soup_message_get_request_headers(message);
  // The snapshot is taken per request, so a changed list applies from the next request queued.
  // Replacing keeps a header the session has already set from appearing twice.
  for (const HeaderList::Header& header : (*headers)->Snapshot()) {
    soup_message_headers_replace(request, header.first.c_str(), header.second.c_str());
  }
}

// Runs when the signal handler goes, at the latest with its session, and drops that handler's
// share of the header list.
void FreeHeaders(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<HeaderList>*>(data);
}

// IPv4, or an IPv6 address of the link-local or unique local scope (or loopback).
bool InAnnexAScope(GInetAddress* address) {
  if (g_inet_address_get_family(address) != G_SOCKET_FAMILY_IPV6) return true;
  const guint8* bytes = g_inet_address_to_bytes(address);
  // The mask ignores the lowest bit of the first byte: 0xFD and 0xFC both give 0xFC and pass,
  // while 0x20 (an address in 2001::) stays 0x20 and fails.
  return g_inet_address_get_is_link_local(address) || g_inet_address_get_is_loopback(address) ||
         (bytes[0] & 0xFE) == 0xFC;
}

bool InAnnexAScope(GUPnPContext* context) {
  GInetAddress* address = gssdp_client_get_address(GSSDP_CLIENT(context));
  if (address == nullptr) return false;
  const bool wanted = InAnnexAScope(address);
  g_object_unref(address);
  return wanted;
}

// The interface and the address `context` is bound to.
AddressWatch::Address AddressOf(GUPnPContext* context) {
  AddressWatch::Address bound;
  GSSDPClient* client = GSSDP_CLIENT(context);
  if (const char* name = gssdp_client_get_interface(client)) bound.interface = name;
  if (GInetAddress* address = gssdp_client_get_address(client)) {
    gchar* text = g_inet_address_to_string(address);
    bound.ip = text;
    g_free(text);
    g_object_unref(address);
  }
  return bound;
}

// A context of its own for `address`; null when it cannot be made now (an IPv6
// address still being checked for duplicates, say: the next change tries again).
GObjectRef<GUPnPContext> NewContext(const AddressWatch::Address& address) {
  GInetAddress* ip = g_inet_address_new_from_string(address.ip.c_str());
  if (ip == nullptr) return {};
  GObjectRef<GUPnPContext> context;
  // An address outside the scope gives the same empty result as a failed creation, so the caller
  // needs just one check.
  if (InAnnexAScope(ip)) {
    GError* error = nullptr;
    context = GObjectRef<GUPnPContext>::Adopt(
        gupnp_context_new_full(address.interface.c_str(), ip, 0, GSSDP_UDA_VERSION_1_0, &error));
    g_clear_error(&error);
  }
  g_object_unref(ip);
  return context;
}

}  // namespace

CpContexts::CpContexts(std::vector<std::string> interfaces, bool ipv6,
                       std::shared_ptr<HeaderList> httpHeaders,
                       std::shared_ptr<HeaderList> ssdpHeaders, unsigned timeoutSeconds)
    : interfaces_(std::move(interfaces)),
      ipv6_(ipv6),
      httpHeaders_(std::move(httpHeaders)),
      ssdpHeaders_(std::move(ssdpHeaders)),
      timeoutSeconds_(timeoutSeconds) {}

CpContexts::~CpContexts() {
  // The watch and the signal handlers hold a plain pointer to this object, so they go first and
  // nothing can call Add or Remove during the teardown. The readers were built on the contexts'
  // clients and go before the contexts. Observers are not told of contexts dropped here.
  addressWatch_.reset();
  if (manager_) g_signal_handlers_disconnect_by_data(manager_.Get(), this);
  for (const GObjectRef<GUPnPContext>& context : contexts_) {
    soup_session_abort(gupnp_context_get_session(context.Get()));
    gssdp_client_clear_headers(GSSDP_CLIENT(context.Get()));
  }
  readers_.clear();
  contexts_.clear();
  manager_.Reset();
}

void CpContexts::Start() {
  if (!interfaces_.empty()) {
    addressWatch_ =
        std::make_unique<AddressWatch>(interfaces_, ipv6_, [this] { FollowAddresses(); });
    // Takes up the addresses that exist already; the callback covers later changes. The watch must
    // be assigned by now, since FollowAddresses reads from it.
    FollowAddresses();
    return;
  }
  // G_SOCKET_FAMILY_INVALID: both families.
  manager_ = GObjectRef<GUPnPContextManager>::Adopt(gupnp_context_manager_create_full(
      GSSDP_UDA_VERSION_1_0, ipv6_ ? G_SOCKET_FAMILY_INVALID : G_SOCKET_FAMILY_IPV4, 0));
  g_signal_connect(manager_.Get(), "context-available", G_CALLBACK(&CpContexts::OnAvailable), this);
  g_signal_connect(manager_.Get(), "context-unavailable", G_CALLBACK(&CpContexts::OnUnavailable),
                   this);
}

void CpContexts::AddObserver(Observer* observer) { observers_.push_back(observer); }

void CpContexts::RemoveObserver(Observer* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// The pointers are borrowed: they carry no reference for the caller and hold good while the
// context stays in contexts_.
std::vector<GUPnPContext*> CpContexts::All() const {
  std::vector<GUPnPContext*> all;
  for (const GObjectRef<GUPnPContext>& context : contexts_) all.push_back(context.Get());
  return all;
}

const SsdpReader* CpContexts::ReaderOf(GUPnPContext* context) const {
  auto reader = readers_.find(context);
  return reader != readers_.end() ? reader->second.get() : nullptr;
}

// When several contexts are on the host's network, the one added first wins.
GUPnPContext* CpContexts::ForHost(const std::string& host) const {
  for (const GObjectRef<GUPnPContext>& context : contexts_) {
    if (NetworkHolds(context.Get(), host)) return context.Get();
  }
  return nullptr;
}

bool CpContexts::NetworkHolds(GUPnPContext* context, const std::string& host) {
  std::string zone;
  GInetAddress* address = DeviceUrl::ParseHost(host, &zone);
  if (address == nullptr) return false;
  // Link-local addresses look the same on every interface, so a zone in the host must name this
  // context's own interface before the mask is tried.
  if (!zone.empty() &&
      !DeviceUrl::ZoneNames(zone, gssdp_client_get_interface(GSSDP_CLIENT(context)))) {
    g_object_unref(address);
    return false;
  }
  GInetAddressMask* mask = gssdp_client_get_address_mask(GSSDP_CLIENT(context));
  bool holds = mask != nullptr && g_inet_address_mask_matches(mask, address);
  if (mask != nullptr) g_object_unref(mask);
  g_object_unref(address);
  return holds;
}

void CpContexts::ApplySsdpHeaders() {
  for (const GObjectRef<GUPnPContext>& context : contexts_) ApplySsdpHeaders(context.Get());
}

void CpContexts::ApplySsdpHeaders(GUPnPContext* context) {
  GSSDPClient* client = GSSDP_CLIENT(context);
  // Appending never replaces, so without clearing first a second call would send headers twice and
  // keep those since taken off the list.
  gssdp_client_clear_headers(client);
  for (const HeaderList::Header& header : ssdpHeaders_->Snapshot()) {
    gssdp_client_append_header(client, header.first.c_str(), header.second.c_str());
  }
}

void CpContexts::SetTimeoutSeconds(unsigned seconds) {
  // Kept for contexts that Add sets up later; the loop changes the sessions that exist now.
  timeoutSeconds_ = seconds;
  for (const GObjectRef<GUPnPContext>& context : contexts_) {
    soup_session_set_timeout(gupnp_context_get_session(context.Get()), seconds);
  }
}

void CpContexts::PrepareSession(SoupSession* session, std::shared_ptr<HeaderList> httpHeaders) {
  // Devices are on the local network: a proxy configured for the Internet must not
  // carry their requests (and asking the system resolver takes a thread per request).
  soup_session_set_proxy_resolver(session, nullptr);
  // The handler owns a heap-allocated share of the list, so the list outlives its other holders
  // for as long as the session may queue requests.
  g_signal_connect_data(session, "request-queued", G_CALLBACK(OnRequestQueued),
                        new std::shared_ptr<HeaderList>(std::move(httpHeaders)), FreeHeaders,
                        GConnectFlags(0));
}

void CpContexts::OnAvailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
  static_cast<CpContexts*>(self)->Add(context);
}

void CpContexts::OnUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
  static_cast<CpContexts*>(self)->Remove(context);
}

bool CpContexts::IsWanted(GUPnPContext* context) const {
  if (!InAnnexAScope(context)) return false;
  if (interfaces_.empty()) return true;
  const char* name = gssdp_client_get_interface(GSSDP_CLIENT(context));
  return name != nullptr &&
         std::find(interfaces_.begin(), interfaces_.end(), name) != interfaces_.end();
}

void CpContexts::FollowAddresses() {
  const std::vector<AddressWatch::Address> current = addressWatch_->Current();
  std::vector<AddressWatch::Address> held;
  std::vector<GUPnPContext*> gone;
  for (const GObjectRef<GUPnPContext>& context : contexts_) {
    held.push_back(AddressOf(context.Get()));
    if (std::find(current.begin(), current.end(), held.back()) == current.end()) {
      // Collected first, because Remove erases from contexts_ and would invalidate this loop.
      gone.push_back(context.Get());
    }
  }
  for (GUPnPContext* context : gone) Remove(context);
  for (const AddressWatch::Address& address : current) {
    if (std::find(held.begin(), held.end(), address) != held.end()) continue;
    GObjectRef<GUPnPContext> context = NewContext(address);
    if (context) Add(context.Get());
  }
}

void CpContexts::Add(GUPnPContext* context) {
  if (!IsWanted(context)) return;
  for (const GObjectRef<GUPnPContext>& known : contexts_) {
    // A context reported twice must not be set up twice, or its session would get a second request
    // handler.
    if (known.Get() == context) return;
  }
  // Takes a reference of its own; FollowAddresses drops the one it created right after this call.
  contexts_.push_back(GObjectRef<GUPnPContext>::Share(context));
  SoupSession* session = gupnp_context_get_session(context);
  PrepareSession(session, httpHeaders_);
  UserAgent::Apply(context);
  soup_session_set_timeout(session, timeoutSeconds_);
  ApplySsdpHeaders(context);
  SsdpSockets::EnlargeReceiveBuffers(gssdp_client_get_host_ip(GSSDP_CLIENT(context)));
  readers_[context] = std::make_unique<SsdpReader>(GSSDP_CLIENT(context));
  // Observers hear of the context last, when its session, headers and reader are ready for use.
  // Looping over a copy lets a callback add or remove observers without breaking the iteration.
  std::vector<Observer*> observers = observers_;
  for (Observer* observer : observers) observer->ContextAdded(context);
}

void CpContexts::Remove(GUPnPContext* context) {
  auto known = std::find_if(
      contexts_.begin(), contexts_.end(),
      [context](const GObjectRef<GUPnPContext>& entry) { return entry.Get() == context; });
  // Add may have turned this context down, and the manager still reports it when it goes.
  if (known == contexts_.end()) return;
  // The observers let go of the context before this reference goes.
  GObjectRef<GUPnPContext> held = *known;
  // Erased before the observers are told, so All and ForHost no longer offer the context during
  // their callbacks, while ReaderOf still finds its reader until the end.
  contexts_.erase(known);
  std::vector<Observer*> observers = observers_;
  for (Observer* observer : observers) observer->ContextRemoved(context);
  gssdp_client_clear_headers(GSSDP_CLIENT(context));
  readers_.erase(context);
}
