/*
 * Converts wide text to UTF-8 in two passes: one measures, one fills.
 */
#include "tests/support/Utf8.h"

#include "platform/Platform.h"

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte fails on a length of zero, so empty text returns early.
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size,
                      nullptr, nullptr);
  return bytes;
}
