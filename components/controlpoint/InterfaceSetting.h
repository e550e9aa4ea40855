// InterfaceSetting: the component's own setting that restricts it to named network
// interfaces.
//
// Registry value (HKEY_LOCAL_MACHINE, read when a finder is created; see
// platform/HostSetupKeys.h):
//   key   SOFTWARE\tevds\ControlPoint
//   value "Interfaces" (REG_SZ): interface names separated by commas, e.g. "eth0,wlan0";
//         blanks around a name are ignored.
// Absent, empty, or not a REG_SZ: every interface that is up is used.
//   value "IPv6" (REG_DWORD): not 0: the interfaces' IPv6 link-local and unique local
//         addresses are searched on too (UPnP 1.1 Annex A); absent or 0: IPv4 only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_INTERFACESETTING_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_INTERFACESETTING_H_

#include <string>
#include <vector>

class InterfaceSetting {
 public:
  // The names of the setting, in its order; empty for "every interface".
  static std::vector<std::string> Read();
  // The names of one setting text.
  static std::vector<std::string> Parse(const std::wstring& text);
  // Whether IPv6 is asked for.
  static bool ReadIpv6();
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_INTERFACESETTING_H_
