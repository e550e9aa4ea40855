// ReadRegistryText: one REG_SZ value of the local machine's registry, for the
// set-up values that the components and the library read besides the library's own
// settings (engine/Settings.h).
#ifndef TEVDS_PLATFORM_REGISTRYTEXT_H_
#define TEVDS_PLATFORM_REGISTRYTEXT_H_

#include <string>

#include "platform/HostSetupKeys.h"
#include "platform/Platform.h"
#include "platform/RegistryKey.h"

// The text of the value `name` of HKEY_LOCAL_MACHINE\`keyPath`, up to its first NUL,
// in the registry's 32-bit view, where the library's settings are (engine/Settings.h).
// False, with *text unchanged, when the key or the value is missing, the value is
// not a REG_SZ, or it cannot be read; then *outOfMemory (when given) says whether
// the registry could not be read for lack of memory, for a caller that must not take
// such a value for an absent one. Any thread.
inline bool ReadRegistryText(const wchar_t* keyPath, const wchar_t* name, std::wstring* text,
                             bool* outOfMemory = nullptr) {
  const RegistryKey opened(keyPath);
  const HKEY key = opened.Get();
  LONG result = opened.OpenResult();
  DWORD type = 0;
  DWORD size = 0;
  if (key != nullptr) result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (result == ERROR_SUCCESS && type == REG_SZ) {
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (size != 0) {
      result =
          RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&buffer[0]), &got);
    }
    if (result == ERROR_SUCCESS) {
      text->assign(buffer.c_str());
      return true;
    }
  }
  if (outOfMemory != nullptr) *outOfMemory = result == ERROR_NOT_ENOUGH_MEMORY;
  return false;
}

// Whether the host turned the diagnostics output on at all: the value "Output" of its
// diagnostics key (platform/HostSetupKeys.h) is present, not empty and not "off".
inline bool DiagnosticsWarningsOn() {
  std::wstring output;
  return ReadRegistryText(host_setup::DiagnosticsKey, host_setup::DiagnosticsOutput, &output) &&
         !output.empty() && output != L"off";
}

// Whether the host turned the whole diagnostics output on: it is on, and its "Level"
// does not restrict it to the warnings of changes that could not be stored.
inline bool DiagnosticsOutputOn() {
  std::wstring level;
  return DiagnosticsWarningsOn() &&
         !(ReadRegistryText(host_setup::DiagnosticsKey, host_setup::DiagnosticsLevel, &level) &&
           level == host_setup::DiagnosticsWarningsOnly);
}

#endif  // TEVDS_PLATFORM_REGISTRYTEXT_H_
