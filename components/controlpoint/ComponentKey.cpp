#include "components/controlpoint/ComponentKey.h"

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
  OpenKey key;
  if (key.Get() == nullptr) return std::wstring();
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ || size < sizeof(wchar_t)) {
    return std::wstring();
  }
  std::wstring buffer(size / sizeof(wchar_t), L'\0');
  if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<LPBYTE>(&buffer[0]),
                       &size) != ERROR_SUCCESS) {
    return std::wstring();
  }
  return std::wstring(buffer.c_str());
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
