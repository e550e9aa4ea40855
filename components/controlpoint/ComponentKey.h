// ComponentKey: reads the component's own registry values.
//
// Key: HKEY_LOCAL_MACHINE\SOFTWARE\tevds\ControlPoint. Every read opens the key
// afresh; a missing key or value, or one of another type, reads as absent.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTKEY_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTKEY_H_

#include <string>

#include "platform/HostSetupKeys.h"
#include "platform/Platform.h"

class ComponentKey {
 public:
  static constexpr const wchar_t* Path = host_setup::ControlPointKey;

  // The REG_SZ value `name` up to its first NUL; empty when absent.
  static std::wstring ReadText(const wchar_t* name);
  // The REG_DWORD value `name`; false when absent.
  static bool ReadNumber(const wchar_t* name, DWORD* number);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTKEY_H_
