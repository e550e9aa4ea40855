/*
 * Judges a URL in narrowing steps. Check tests its characters, then its scheme, user-info and
 * host; HostIsOn turns the host into an address and zone; one helper per address family rules out
 * special addresses before NetworkHolds compares the rest with the interface's network. No state
 * is kept between calls, and the GLib objects obtained on the way are released before returning,
 * except the address that ParseHost hands to its caller.
 */
#include "components/controlpoint/DeviceUrl.h"

#include <net/if.h>
#include <string.h>

namespace {

// An address for the check: a new reference, or null when `text` is not one.
GInetAddress* ParseAddress(const char* text) { return g_inet_address_new_from_string(text); }

// ::ffff:a.b.c.d names an IPv4 host through IPv6; a device has no need to.
bool IsIpv4Mapped(GInetAddress* address) {
  // The pattern covers 12 of the 16 bytes of an IPv6 address, so only IPv6 addresses may be passed
  // in: an IPv4 address has just 4 bytes to compare.
  static const guint8 Prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return memcmp(g_inet_address_to_bytes(address), Prefix, sizeof Prefix) == 0;
}

bool NetworkIsLoopback(GInetAddressMask* network) {
  GInetAddress* own = network != nullptr ? g_inet_address_mask_get_address(network) : nullptr;
  return own != nullptr && g_inet_address_get_is_loopback(own);
}

// A loopback address counts only on a loopback network.
bool NetworkHolds(GInetAddressMask* network, GInetAddress* address) {
  return network != nullptr && g_inet_address_mask_matches(network, address) &&
         (NetworkIsLoopback(network) || !g_inet_address_get_is_loopback(address));
}

DeviceUrl::Verdict Ipv4HostIsOn(GInetAddress* address, GInetAddressMask* network) {
  if (g_inet_address_get_is_any(address) || g_inet_address_get_is_multicast(address)) {
    return DeviceUrl::Verdict::Malformed;
  }
  GInetAddress* broadcast = ParseAddress("255.255.255.255");
  const bool isBroadcast = g_inet_address_equal(address, broadcast);
  g_object_unref(broadcast);
  if (isBroadcast) return DeviceUrl::Verdict::Malformed;
  return NetworkHolds(network, address) ? DeviceUrl::Verdict::Usable
                                        : DeviceUrl::Verdict::OffNetwork;
}

// A zone belongs to a link-local address only, and must name the interface that
// heard the device; without one the address is taken on that interface.
DeviceUrl::Verdict Ipv6HostIsOn(GInetAddress* address, const std::string& zone,
                                GInetAddressMask* network, const char* iface) {
  if (g_inet_address_get_is_any(address) || g_inet_address_get_is_multicast(address) ||
      IsIpv4Mapped(address) || (!zone.empty() && !g_inet_address_get_is_link_local(address))) {
    return DeviceUrl::Verdict::Malformed;
  }
  // With iface eth0, fe80::1%eth1 is off the network even where the prefix matches, since the mask
  // alone cannot tell two links apart.
  if (!zone.empty() && !DeviceUrl::ZoneNames(zone, iface)) return DeviceUrl::Verdict::OffNetwork;
  return NetworkHolds(network, address) ? DeviceUrl::Verdict::Usable
                                        : DeviceUrl::Verdict::OffNetwork;
}

}  // namespace

DeviceUrl::Verdict DeviceUrl::Check(const std::string& url, GUPnPContext* context) {
  // The mask arrives as a reference of our own, released below; the interface name stays the
  // context's.
  GInetAddressMask* network =
      context != nullptr ? gssdp_client_get_address_mask(GSSDP_CLIENT(context)) : nullptr;
  const char* iface =
      context != nullptr ? gssdp_client_get_interface(GSSDP_CLIENT(context)) : nullptr;
  Verdict verdict = Check(url, network, iface);
  if (network != nullptr) g_object_unref(network);
  return verdict;
}

DeviceUrl::Verdict DeviceUrl::Check(const std::string& url, GInetAddressMask* network,
                                    const char* iface) {
  // A URL is printable ASCII: no space, control character or raw byte beyond it could
  // reach a request line or a stored row.
  for (char c : url) {
    // Where char is signed, bytes from 0x80 up are negative and fall to the first test; where it
    // is unsigned, the second catches them. An embedded NUL fails too, so c_str() below passes on
    // the whole text.
    if (c <= 0x20 || c >= 0x7F) return Verdict::Malformed;
  }
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return Verdict::Malformed;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  Verdict verdict = Verdict::Malformed;
  if (scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0 &&
      g_uri_get_userinfo(uri) == nullptr && host != nullptr && *host != '\0') {
    // The host text belongs to uri, so the verdict must be reached before uri is released.
    verdict = HostIsOn(host, network, iface);
  }
  g_uri_unref(uri);
  return verdict;
}

std::string DeviceUrl::HostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::string();
  const char* host = g_uri_get_host(uri);
  std::string copy = host != nullptr ? host : "";
  g_uri_unref(uri);
  return copy;
}

GInetAddress* DeviceUrl::ParseHost(const std::string& host, std::string* zone) {
  const size_t percent = host.find('%');
  zone->assign(percent == std::string::npos ? std::string() : host.substr(percent + 1));
  // "fe80::1%" has the separator but no zone and is refused, while "fe80::1%eth0" splits into
  // fe80::1 and eth0.
  if (percent != std::string::npos && zone->empty()) return nullptr;
  return ParseAddress(host.substr(0, percent).c_str());
}

bool DeviceUrl::ZoneNames(const std::string& zone, const char* iface) {
  if (iface == nullptr) return false;
  const unsigned index = if_nametoindex(iface);
  // if_nametoindex gives 0 for an unknown interface, so a zone of "0" never matches as an index.
  return zone == iface || (index != 0 && zone == std::to_string(index));
}

DeviceUrl::Verdict DeviceUrl::HostIsOn(const char* host, GInetAddressMask* network,
                                       const char* iface) {
  std::string zone;
  GInetAddress* address = ParseHost(host, &zone);
  if (address == nullptr) return Verdict::Malformed;
  Verdict verdict = Verdict::Malformed;
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6) {
    verdict = Ipv6HostIsOn(address, zone, network, iface);
  } else if (zone.empty()) {
    verdict = Ipv4HostIsOn(address, network);
  }
  g_object_unref(address);
  return verdict;
}
