#include "components/controlpoint/InterfaceSetting.h"

#include <sstream>

#include "components/controlpoint/Utf8Text.h"
#include "platform/Platform.h"

namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\tevds\\ControlPoint";
constexpr const wchar_t* kValue = L"Interfaces";

std::wstring ReadText() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::wstring();
  }
  DWORD type = 0;
  DWORD size = 0;
  std::wstring text;
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= sizeof(wchar_t)) {
    std::wstring buffer(size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<LPBYTE>(&buffer[0]),
                         &size) == ERROR_SUCCESS) {
      text.assign(buffer.c_str());
    }
  }
  RegCloseKey(key);
  return text;
}

}  // namespace

std::vector<std::string> InterfaceSetting::Read() { return Parse(ReadText()); }

std::vector<std::string> InterfaceSetting::Parse(const std::wstring& text) {
  std::vector<std::string> names;
  std::wistringstream parts(text);
  std::wstring part;
  while (std::getline(parts, part, L',')) {
    size_t first = part.find_first_not_of(L" \t");
    if (first == std::wstring::npos) continue;
    size_t last = part.find_last_not_of(L" \t");
    names.push_back(ToUtf8(part.substr(first, last - first + 1).c_str()));
  }
  return names;
}
