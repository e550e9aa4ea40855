// UserAgent: the product token "tevds/VERSION" in what the component says it is, in
// the form UPnP 1.1 gives (OS/version UPnP/1.x product/version), beside GUPnP's own
// tokens:
//   M-SEARCH   User-Agent: Linux/6.1.0 UPnP/1.0 tevds/0.1.0 GUPnP/1.6.3
//   HTTP       User-Agent: Linux/6.1.0 UPnP/1.0 tevds/0.1.0 GUPnP/1.6.3 DLNADOC/1.50
// GSSDP takes the M-SEARCH's from the client's server ID, which GUPnP makes of the OS,
// the UDA version and its own token; GUPnP's HTTP session sends the program's GLib
// name, empty in a host that sets none (" GUPnP/1.6.3 DLNADOC/1.50", with a space in
// front), then its own tokens. The library is the client, so its product stands in
// the place of the program name; the two client identity headers (X-AV-*) are
// separate and unchanged.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_USERAGENT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_USERAGENT_H_

#include <libgupnp/gupnp.h>

#include <string>

class UserAgent {
 public:
  // "tevds/VERSION".
  static std::string Product();
  // The server ID `serverId` (GUPnP's "OS/version UPnP/1.x GUPnP/v") with the product
  // before GUPnP's token (at the end when it has none), once.
  static std::string ForSearch(const std::string& serverId);
  // The HTTP user agent: the OS and UPnP tokens of `serverId`, the product and GUPnP's
  // tokens of its session's user agent `sessionAgent` (from "GUPnP/" on).
  static std::string ForHttp(const std::string& serverId, const std::string& sessionAgent);
  // Gives `context` both: its client's server ID and its session's user agent. Once
  // per context; a second time changes nothing. Component thread.
  static void Apply(GUPnPContext* context);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_USERAGENT_H_
