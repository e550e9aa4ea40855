/*
 * Holds one GUPnP context and listens to its SSDP messages for the roots added to it. Open comes
 * first, since Add lends the context to the root; Add then files the root under the UDN of each
 * device in its tree. A search goes to the roots in the order they were added, while an
 * announcement is looked up by the UDN at the front of its USN and dropped when no root has it.
 */
#include "tests/sim/SharedContext.h"

#include <libsoup/soup.h>

#include <cstring>

#include "tests/sim/LocalNetwork.h"

namespace {

// The message type of a search in GSSDPClient's "message-received" signal.
constexpr gint kDiscoveryRequest = 0;

// The device part of a USN ("uuid:...::urn:..." or a bare UDN).
std::string UdnOfUsn(const char* usn) {
  // "uuid:a::upnp:rootdevice" gives "uuid:a".
  const char* separator = strstr(usn, "::");
  return separator != nullptr ? std::string(usn, separator) : std::string(usn);
}

}  // namespace

SharedContext::~SharedContext() {
  // The handler's data is this object, so the connection must not outlast it, whoever else still
  // holds the context.
  if (context_) g_signal_handlers_disconnect_by_data(context_.Get(), this);
}

bool SharedContext::Open(const std::string& iface, const std::string& address,
                         int receiveBufferBytes, std::string* error) {
  g_autoptr(GError) gerror = nullptr;
  context_ = GObjectRef<GUPnPContext>::Adopt(SimulatedRoot::NewContext(iface, address, 0, &gerror));
  if (!context_) {
    *error = "no context on " + iface + " " + address + ": " + gerror->message;
    return false;
  }
  g_signal_connect(context_.Get(), "message-received", G_CALLBACK(OnSsdpMessage), this);
  SimulatedRoot::IgnoreAcceptedSockets(context_.Get());
  LocalNetwork::EnlargeReceiveBuffers(receiveBufferBytes);
  return true;
}

void SharedContext::Add(SimulatedRoot* root, const std::string& descriptionFile) {
  root->ShareContext(context_.Get(), descriptionFile);
  roots_.push_back(root);
  // With one UDN in two roots, the root added last gets its announcements.
  for (const std::string& udn : root->Udns()) byUdn_[udn] = root;
}

void SharedContext::HearAnnouncement(const std::string& fromIp, const std::string& nts,
                                     const std::string& usn) {
  auto found = byUdn_.find(UdnOfUsn(usn.c_str()));
  if (found != byUdn_.end()) found->second->NoteAnnouncement(fromIp, nts, usn);
}

void SharedContext::OnSsdpMessage(GSSDPClient*, const char* fromIp, guint fromPort, gint type,
                                  SoupMessageHeaders* headers, gpointer self) {
  auto* shared = static_cast<SharedContext*>(self);
  if (type == kDiscoveryRequest) {
    for (SimulatedRoot* root : shared->roots_)
      root->HearSsdpMessage(fromIp, fromPort, type, headers);
    return;
  }
  const char* usn = soup_message_headers_get_one(headers, "USN");
  if (usn == nullptr) return;
  auto found = shared->byUdn_.find(UdnOfUsn(usn));
  if (found != shared->byUdn_.end())
    found->second->HearSsdpMessage(fromIp, fromPort, type, headers);
}
