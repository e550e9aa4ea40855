#include "components/tevdb/TevdbText.h"

#include <limits.h>
#include <wchar.h>

#include "platform/Platform.h"

bool TevdbText::ToUtf8(const wchar_t* wide, std::string* utf8) {
  // One conversion into room for the longest form (four bytes per character, the
  // NUL included, which the string then drops), rather than a first call for the size.
  size_t characters = wcslen(wide) + 1;
  if (characters > static_cast<size_t>(INT_MAX) / 4) return false;
  std::string converted(characters * 4, '\0');
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, &converted[0],
                                  static_cast<int>(converted.size()), nullptr, nullptr);
  if (bytes <= 0) return false;
  converted.resize(static_cast<size_t>(bytes) - 1);
  utf8->swap(converted);
  return true;
}

bool TevdbText::ToWide(const char* utf8, int bytes, std::wstring* wide) {
  // The conversion treats a length of 0 as an error, so empty text is answered here.
  if (bytes == 0) {
    wide->clear();
    return true;
  }
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, nullptr, 0);
  if (count <= 0) return false;
  std::wstring converted(static_cast<size_t>(count), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, bytes, &converted[0], count) != count) {
    return false;
  }
  wide->swap(converted);
  return true;
}
