#include "platform/linux/RegistryView.h"

namespace tevds_platform {

namespace {

const wchar_t kSoftware[] = L"SOFTWARE\\";
const wchar_t kThirtyTwoBitSoftware[] = L"SOFTWARE\\WOW6432NODE\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

RegistryKeys::const_iterator FindKeyInView(const RegistryKeys& keys, const std::wstring& path,
                                           REGSAM access) {
  const bool thirtyTwoBit = (access & KEY_WOW64_32KEY) != 0;
  if (thirtyTwoBit && StartsWith(path, kSoftware) && !StartsWith(path, kThirtyTwoBitSoftware)) {
    auto redirected = keys.find(kThirtyTwoBitSoftware + path.substr(wcslen(kSoftware)));
    if (redirected != keys.end()) return redirected;
  }
  return keys.find(path);
}

}  // namespace tevds_platform
