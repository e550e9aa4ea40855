// DeviceUrl: the check every URL a device gives (its LOCATION, URLBase, control URL)
// passes before the component uses it.
//
// A device's URL is usable when it is an http URL of printable ASCII with a host and
// no user-info, and its host is an IPv4 or IPv6 address on the network of the
// interface that heard the device (the context's address and mask):
//   - a name is not resolved: a device on the local network gives its address;
//   - a loopback address counts only for what was heard on a loopback context, so a
//     device on the LAN cannot make this host request its own local services;
//   - the unspecified, broadcast and multicast addresses, and IPv4 addresses written
//     as IPv6 (::ffff:a.b.c.d), are never usable;
//   - an IPv6 link-local address may carry its zone ("http://[fe80::1%25eth0]/", RFC
//     6874), which must then name the interface that heard the device; a zone on any
//     other address makes the URL malformed.
// The verdict tells a URL that cannot be used at all (Malformed: not http, no host,
// user-info, a name, not an address this component speaks to) from one that points
// off the network (OffNetwork). Callers map Malformed to "not understood"
// (CP_E_BAD_RESPONSE) and OffNetwork to "not reachable" (CP_E_UNREACHABLE).
//
// Component thread (it reads the context's mask); Check with a mask is plain.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_

#include <libgupnp/gupnp.h>

#include <string>

class DeviceUrl {
 public:
  enum class Verdict { Usable, Malformed, OffNetwork };

  // The verdict on `url` for a device heard on `context`.
  static Verdict Check(const std::string& url, GUPnPContext* context);
  // The verdict on `url` for a device heard on the network `network` (address and
  // prefix, e.g. 10.77.0.1/16, fe80::1/64) of the interface `iface` (null: unknown,
  // so that no zone names it); a null network holds nothing.
  static Verdict Check(const std::string& url, GInetAddressMask* network,
                       const char* iface = nullptr);
  // The host of `url` ("" when it has none or does not parse).
  static std::string HostOf(const std::string& url);
  // The address of a host text as a URL gives it ("10.77.0.5", "fe80::1%eth0"), with
  // its zone in *zone (empty when it has none): a new reference, or null when it is
  // not an address.
  static GInetAddress* ParseHost(const std::string& host, std::string* zone);
  // Whether the zone of an IPv6 address names the interface `iface` (null: none), by
  // its name or its index.
  static bool ZoneNames(const std::string& zone, const char* iface);

 private:
  static Verdict HostIsOn(const char* host, GInetAddressMask* network, const char* iface);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_
