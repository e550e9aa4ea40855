/*
 * Guards against starting peers on a real network, and looks up interface addresses for them.
 * Require and HasVeth both combine an environment marker with the interfaces actually present;
 * Require throws where HasVeth returns false. The address functions do not call Require
 * themselves, so callers check first.
 */
#include "tests/support/peers/PrivateNetwork.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <set>
#include <stdexcept>

namespace {

std::set<std::string> InterfaceNames() {
  std::set<std::string> names;
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) throw std::runtime_error("cannot list the network interfaces");
  // The array has no length; an entry with index 0 ends it.
  for (struct if_nameindex* entry = list; entry->if_index != 0; ++entry)
    names.insert(entry->if_name);
  if_freenameindex(list);
  return names;
}

}  // namespace

// The marker alone is not enough, as it could be set in an ordinary shell: an interface beyond the
// three allowed ones, such as "eth0", is refused too. An allowed interface that is absent is no
// error.
void PrivateNetwork::Require() {
  const char* marker = getenv("TEVDS_NETNS");
  if (marker == nullptr || std::string(marker) != "1") {
    throw std::runtime_error(
        "refusing to start a network peer outside a private network namespace: "
        "TEVDS_NETNS=1 is not set; run the test through tests/netns/netns-run");
  }
  const std::set<std::string> allowed = {"lo", kControlPointInterface, kPeerInterface};
  for (const std::string& name : InterfaceNames()) {
    if (allowed.count(name) == 0) {
      throw std::runtime_error(
          "refusing to start a network peer: the namespace has the interface " + name +
          "; run the test through tests/netns/netns-run");
    }
  }
}

bool PrivateNetwork::HasVeth() {
  const char* marker = getenv("TEVDS_NETNS_VETH");
  std::set<std::string> names = InterfaceNames();
  return marker != nullptr && std::string(marker) == "1" && names.count(kControlPointInterface) &&
         names.count(kPeerInterface);
}

// Returns the first IPv4 address listed for the interface.
std::string PrivateNetwork::InterfaceAddress(const std::string& iface) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) throw std::runtime_error("getifaddrs failed");
  std::string found;
  for (struct ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so this is tested before the family is
    // read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (iface != entry->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
              sizeof text);
    found = text;
  }
  // Freed before the throw below, which would otherwise leak the list.
  freeifaddrs(list);
  if (found.empty()) throw std::runtime_error("the interface " + iface + " has no IPv4 address");
  return found;
}

// The two named interfaces map crosswise, each to the fixed address of the other; another one,
// such as "lo", maps to its own address.
std::string PrivateNetwork::HearingAddress(const std::string& iface) {
  if (iface == kPeerInterface) return kControlPointAddress;
  if (iface == kControlPointInterface) return kPeerAddress;
  return InterfaceAddress(iface);
}
