#include "components/controlpoint/Utf8Text.h"

std::string ToUtf8(const wchar_t* text) {
  if (text == nullptr || *text == 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(size - 1));
  return utf8;
}

std::wstring FromUtf8(const char* text) {
  if (text == nullptr || *text == 0) return std::wstring();
  int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (count <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count - 1));
  return wide;
}

BSTR Utf8ToBstr(const char* text) {
  std::wstring wide = FromUtf8(text);
  return SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
}

HRESULT Utf8ToBstrOut(const char* text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = Utf8ToBstr(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}
