// RegistryKey: one key of the local machine's registry, open for reading while the
// object lives, so that every way out of a read closes it. The readers of the
// library's settings (engine/Settings.h), of the host's set-up values
// (platform/RegistryText.h) and of the components' own values use it.
#ifndef TEVDS_PLATFORM_REGISTRYKEY_H_
#define TEVDS_PLATFORM_REGISTRYKEY_H_

#include "platform/Platform.h"

class RegistryKey {
 public:
  // Opens HKEY_LOCAL_MACHINE\`path` with KEY_READ in the registry's 32-bit view,
  // where the 32-bit library has its settings on 64-bit Windows (and where a 64-bit
  // build reads them too); Get() is null when it cannot be opened (also when it does
  // not exist).
  explicit RegistryKey(const wchar_t* path)
      : opened_(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_32KEY, &key_)) {
    if (opened_ != ERROR_SUCCESS) key_ = nullptr;
  }
  virtual ~RegistryKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Get() const { return key_; }
  // What RegOpenKeyExW answered: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a key that
  // does not exist, ERROR_NOT_ENOUGH_MEMORY, ...
  LONG OpenResult() const { return opened_; }

  // The REG_DWORD value `name` in *number: true; false, with *number unchanged, when
  // the key or the value is missing, the value has another type or cannot be read.
  bool ReadNumber(const wchar_t* name, DWORD* number) const {
    if (key_ == nullptr) return false;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
      return false;
    }
    *number = value;
    return true;
  }

 private:
  HKEY key_ = nullptr;
  LONG opened_;
};

#endif  // TEVDS_PLATFORM_REGISTRYKEY_H_
