#include "components/controlpoint/DeviceUrl.h"

namespace {

// An address for the check: a new reference, or null when `text` is not one.
GInetAddress* ParseAddress(const char* text) { return g_inet_address_new_from_string(text); }

}  // namespace

DeviceUrl::Verdict DeviceUrl::Check(const std::string& url, GUPnPContext* context) {
  GInetAddressMask* network =
      context != nullptr ? gssdp_client_get_address_mask(GSSDP_CLIENT(context)) : nullptr;
  Verdict verdict = Check(url, network);
  if (network != nullptr) g_object_unref(network);
  return verdict;
}

DeviceUrl::Verdict DeviceUrl::Check(const std::string& url, GInetAddressMask* network) {
  // A URL is printable ASCII: no space, control character or raw byte beyond it could
  // reach a request line or a stored row.
  for (char c : url) {
    if (c <= 0x20 || c >= 0x7F) return Verdict::kMalformed;
  }
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return Verdict::kMalformed;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  Verdict verdict = Verdict::kMalformed;
  if (scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0 &&
      g_uri_get_userinfo(uri) == nullptr && host != nullptr && *host != '\0') {
    verdict = HostIsOn(host, network);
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

DeviceUrl::Verdict DeviceUrl::HostIsOn(const char* host, GInetAddressMask* network) {
  GInetAddress* address = ParseAddress(host);
  if (address == nullptr) return Verdict::kMalformed;
  Verdict verdict = Verdict::kMalformed;
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4 &&
      !g_inet_address_get_is_any(address) && !g_inet_address_get_is_multicast(address)) {
    verdict = Verdict::kOffNetwork;
    GInetAddress* own = network != nullptr ? g_inet_address_mask_get_address(network) : nullptr;
    GInetAddress* broadcast = ParseAddress("255.255.255.255");
    bool loopbackAllowed = own != nullptr && g_inet_address_get_is_loopback(own);
    if (g_inet_address_equal(address, broadcast)) {
      verdict = Verdict::kMalformed;
    } else if (network != nullptr && g_inet_address_mask_matches(network, address) &&
               (loopbackAllowed || !g_inet_address_get_is_loopback(address))) {
      verdict = Verdict::kUsable;
    }
    g_object_unref(broadcast);
  }
  g_object_unref(address);
  return verdict;
}
