// ToUtf8 and FromUtf8: the one conversion between the code base's wide text and
// UTF-8, for the places where text leaves or enters it (SQLite, GLib and GUPnP, the
// terminal, files). Built on the platform's code-page conversion with CP_UTF8, so it
// converts alike on Windows and elsewhere.
//
// Every text converts: a wide character that is no Unicode scalar value, and every
// ill-formed UTF-8 sequence, becomes U+FFFD. A text given with its length is taken
// whole, NULs included; a C text ends at its first NUL, and a null one is empty.
// Both throw std::bad_alloc when memory runs out, and for a text too long for the
// conversion's int counts. Any thread.
#ifndef TEVDS_PLATFORM_UTF8TEXT_H_
#define TEVDS_PLATFORM_UTF8TEXT_H_

#include <limits.h>
#include <stddef.h>
#include <string.h>
#include <wchar.h>

#include <new>
#include <string>

#include "platform/Platform.h"

inline std::string ToUtf8(const wchar_t* text, size_t count) {
  if (count == 0) return std::string();
  // One conversion into room for the longest form, rather than a first call for the
  // size: every statement crosses here on its way to SQLite.
  constexpr size_t MostBytesPerUnit = 4;
  if (count > static_cast<size_t>(INT_MAX) / MostBytesPerUnit) throw std::bad_alloc();
  std::string utf8(count * MostBytesPerUnit, '\0');
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(count), &utf8[0],
                                        static_cast<int>(utf8.size()), nullptr, nullptr);
  if (bytes <= 0) throw std::bad_alloc();
  utf8.resize(static_cast<size_t>(bytes));
  return utf8;
}

inline std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.data(), text.size()); }

inline std::string ToUtf8(const wchar_t* text) {
  return text == nullptr ? std::string() : ToUtf8(text, wcslen(text));
}

inline std::wstring FromUtf8(const char* text, size_t bytes) {
  if (bytes == 0) return std::wstring();
  if (bytes > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
  const int length = static_cast<int>(bytes);
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (units <= 0) throw std::bad_alloc();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, length, &wide[0], units) != units) {
    throw std::bad_alloc();
  }
  return wide;
}

inline std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.data(), text.size()); }

inline std::wstring FromUtf8(const char* text) {
  return text == nullptr ? std::wstring() : FromUtf8(text, strlen(text));
}

#endif  // TEVDS_PLATFORM_UTF8TEXT_H_
