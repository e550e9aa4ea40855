// The client identity headers that the component sends with its requests to
// devices:
//   X-AV-Client-Info
//     av=<version>;hn="<host>";cn="<company>";mn="<model>";mv="<model version>";
//   X-AV-Physical-Unit-Info
//     pa="<host>"
// The hn field is present only for a host name of plain ASCII (every character
// below U+0080; an empty name counts as ASCII). Any other host name is sent as its
// UTF-8 bytes in Base64 instead, and the physical-unit value is then
//     pa="ZEMRA";pl=<Base64>
// Texts are inserted as they are: nothing is escaped and no space is added.
#ifndef TEVDS_UPNP_IDENTITYHEADERS_H_
#define TEVDS_UPNP_IDENTITYHEADERS_H_

#include <string>

#include "upnp/UPnPCPLib.h"

// The four settings that name the client software.
struct IdentitySettings {
  std::wstring version;       // avver, "5.0"
  std::wstring companyName;   // avcn, "Velmor Corporation"
  std::wstring modelName;     // avmn, "Velmor Linkhaven SDK"
  std::wstring modelVersion;  // avmv, "1.0.00"
};

struct IdentityHeaderValues {
  std::wstring clientInfo;        // X-AV-Client-Info
  std::wstring physicalUnitInfo;  // X-AV-Physical-Unit-Info
};

// The settings as they are now; an absent one takes its default, a present empty
// one is used as the empty text.
IdentitySettings ReadIdentitySettings();

// The computer's DNS host name, or "UNKNOWN" when it cannot be read.
std::wstring ReadDnsHostName();

// The two values for `hostName` and `settings`. Throws std::bad_alloc when memory
// runs out.
IdentityHeaderValues BuildIdentityHeaderValues(const std::wstring& hostName,
                                               const IdentitySettings& settings);

// Builds the values from the current settings and host name and hands them to
// `finder`: on header set B, then on header set A, each time X-AV-Physical-Unit-Info
// first and X-AV-Client-Info second. Stops at the first failing call (getting a set,
// or SetHeader); the headers set before it stay. Nobody is told of a failure.
//
// `finder` carries a reference of its own, which this releases before it returns (a
// null `finder` is accepted: nothing is called). Throws std::bad_alloc when memory
// runs out, having released that reference. Runs on the calling thread and keeps no
// state.
void SetIdentityHeaders(ICpFinder* finder);

#endif  // TEVDS_UPNP_IDENTITYHEADERS_H_
