// Conversions between the component's two text forms: the BSTRs of its COM
// interfaces (wide text) and the UTF-8 strings of GLib and GUPnP. They go through the
// platform's code-page conversion, the one conversion routine of the code base.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_

#include <string>

#include "platform/Platform.h"

// The UTF-8 form of `text` up to its first NUL; empty for a null text.
std::string ToUtf8(const wchar_t* text);
// The wide form of the UTF-8 `text` (null counts as empty).
std::wstring FromUtf8(const char* text);
// A new BSTR holding the wide form of `text` (null counts as empty); null when out of
// memory. The caller frees it.
BSTR Utf8ToBstr(const char* text);
// Stores a new BSTR of `text` in *out: S_OK, E_POINTER for a null `out`, or
// E_OUTOFMEMORY (with *out null).
HRESULT Utf8ToBstrOut(const char* text, BSTR* out);

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_
