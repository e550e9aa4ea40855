/*
 * Makes BSTRs of UTF-8 text; the out-parameter form builds on the other and reads its null result
 * as out of memory.
 */
#include "components/controlpoint/Utf8Text.h"

#include <string>

#include "platform/ComCallGuard.h"

BSTR Utf8ToBstr(const char* text) {
  return GuardCall<BSTR>(nullptr, nullptr, [&] {
    const std::wstring wide = FromUtf8(text);
    return SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
  });
}

HRESULT Utf8ToBstrOut(const char* text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = Utf8ToBstr(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}
