/*
 * Converts between UTF-8 and wide strings by calling the Windows conversion function twice, first
 * without a buffer to learn the size, then to fill a string of that size.
 */
#include "tools/tevds/WideText.h"

#include "platform/Platform.h"

std::wstring WideText::FromUtf8(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  // A size of 0, as for an empty text or a failed call, gives an empty string. The input length is
  // passed explicitly, so no terminator is counted.
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
  }
  return wide;
}

std::string WideText::ToUtf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], size,
                        nullptr, nullptr);
  }
  return utf8;
}
