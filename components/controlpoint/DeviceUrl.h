// DeviceUrl: the check every URL a device gives (its LOCATION, URLBase, control URL)
// passes before the component uses it.
//
// A device's URL is usable when it is an http URL of printable ASCII with a host and
// no user-info, and its host is an IPv4 address on the network of the interface that heard the
// device (the context's address and mask):
//   - a name is not resolved: a device on the local network gives its address;
//   - a loopback address counts only for what was heard on a loopback context, so a
//     device on the LAN cannot make this host request its own local services;
//   - the unspecified, broadcast and multicast addresses are never usable.
// The verdict tells a URL that cannot be used at all (kMalformed: not http, no host,
// user-info, a name, not an address this component speaks to) from one that points
// off the network (kOffNetwork). Callers map kMalformed to "not understood"
// (CP_E_BAD_RESPONSE) and kOffNetwork to "not reachable" (CP_E_UNREACHABLE).
//
// The host test lives in HostIsOn alone, so that IPv6 literals can be admitted there.
// Component thread (it reads the context's mask); Check with a mask is plain.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_

#include <libgupnp/gupnp.h>

#include <string>

class DeviceUrl {
 public:
  enum class Verdict { kUsable, kMalformed, kOffNetwork };

  // The verdict on `url` for a device heard on `context`.
  static Verdict Check(const std::string& url, GUPnPContext* context);
  // The verdict on `url` for a device heard on the network `network` (address and
  // prefix, e.g. 10.77.0.1/16); a null network holds nothing.
  static Verdict Check(const std::string& url, GInetAddressMask* network);
  // The host of `url` ("" when it has none or does not parse).
  static std::string HostOf(const std::string& url);

 private:
  static Verdict HostIsOn(const char* host, GInetAddressMask* network);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEURL_H_
