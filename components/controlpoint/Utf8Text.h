// The component's two text forms: the BSTRs of its COM interfaces and the UTF-8
// strings of GLib and GUPnP, converted by the platform's ToUtf8 and FromUtf8
// (platform/Utf8Text.h); a null BSTR is the empty text.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_

#include "platform/Platform.h"
#include "platform/Utf8Text.h"

// A new BSTR holding the wide form of `text` (null counts as empty); null when out of
// memory. The caller frees it.
BSTR Utf8ToBstr(const char* text);
// Stores a new BSTR of `text` in *out: S_OK, E_POINTER for a null `out`, or
// E_OUTOFMEMORY (with *out null).
HRESULT Utf8ToBstrOut(const char* text, BSTR* out);

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_UTF8TEXT_H_
