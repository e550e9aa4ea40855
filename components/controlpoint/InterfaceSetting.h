// InterfaceSetting: the component's own setting that restricts it to named network
// interfaces.
//
// Registry value (HKEY_LOCAL_MACHINE, read when a finder is created; see
// platform/HostSetupKeys.h):
//   key   SOFTWARE\tevds\ControlPoint
//   value "Interfaces" (REG_SZ): interface names separated by commas, e.g. "eth0,wlan0";
//         blanks around a name are ignored.
// Absent, empty, or not a REG_SZ: every IPv4 interface that is up is used.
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
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_INTERFACESETTING_H_
