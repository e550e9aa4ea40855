/*
 * Running out of memory during conversion becomes a return value, null or E_OUTOFMEMORY, so that
 * std::bad_alloc does not reach the caller.
 */
#include "components/controlpoint/Utf8Text.h"

#include <new>
#include <string>

BSTR Utf8ToBstr(const char* text) {
  try {
    const std::wstring wide = FromUtf8(text);
    return SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HRESULT Utf8ToBstrOut(const char* text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = Utf8ToBstr(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}
