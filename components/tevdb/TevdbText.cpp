#include "components/tevdb/TevdbText.h"

#include "platform/Platform.h"

bool TevdbText::ToUtf8(const wchar_t* wide, std::string* utf8) {
  // With a length of -1 the conversion includes the terminating NUL, which the string
  // then drops again.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string converted(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, &converted[0], bytes, nullptr, nullptr) != bytes) {
    return false;
  }
  converted.pop_back();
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
