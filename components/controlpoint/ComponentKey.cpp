#include "components/controlpoint/ComponentKey.h"

#include "platform/RegistryText.h"

namespace {

// The component's key, closed when the holder goes.
class OpenKey {
 public:
  OpenKey() {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ComponentKey::kPath, 0, KEY_READ, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::wstring ComponentKey::ReadText(const wchar_t* name) {
  std::wstring text;
  ReadRegistryText(kPath, name, &text);
  return text;
}

bool ComponentKey::ReadNumber(const wchar_t* name, DWORD* number) {
  OpenKey key;
  if (key.Get() == nullptr) return false;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof(value)) {
    return false;
  }
  *number = value;
  return true;
}
