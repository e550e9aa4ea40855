/*
 * Resolves a path to a key, trying the 32-bit branch first when the access flags ask for it.
 */
#include "platform/linux/RegistryView.h"

namespace tevds_platform {

namespace {

const wchar_t Software[] = L"SOFTWARE\\";
const wchar_t ThirtyTwoBitSoftware[] = L"SOFTWARE\\WOW6432NODE\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, wcslen(prefix), prefix) == 0;
}

}  // namespace

size_t FindKeyInView(const RegistryTree& keys, const std::wstring& path, REGSAM access,
                     std::wstring* found) {
  const bool thirtyTwoBit = (access & KEY_WOW64_32KEY) != 0;
  // SOFTWARE\ACME is tried as SOFTWARE\WOW6432NODE\ACME. A path already in that branch is not
  // redirected twice, and bare SOFTWARE, lacking the backslash, stays as it is.
  if (thirtyTwoBit && StartsWith(path, Software) && !StartsWith(path, ThirtyTwoBitSoftware)) {
    const std::wstring redirected = ThirtyTwoBitSoftware + path.substr(wcslen(Software));
    const size_t key = keys.Find(redirected);
    if (key != RegistryTree::None) {
      *found = redirected;
      return key;
    }
  }
  *found = path;
  return keys.Find(path);
}

}  // namespace tevds_platform
