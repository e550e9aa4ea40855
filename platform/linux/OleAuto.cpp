#include <stdlib.h>
#include <string.h>

#include "platform/Platform.h"

// A BSTR points just past a 32-bit byte count, as on Windows, so that the text
// itself can be handed to any function that takes a NUL-terminated wide string.
namespace {

constexpr size_t Prefix = sizeof(UINT);

char* Base(BSTR text) { return reinterpret_cast<char*>(text) - Prefix; }

UINT ByteLength(BSTR text) {
  UINT bytes;
  memcpy(&bytes, Base(text), sizeof(bytes));
  return bytes;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  const size_t length = wcslen(text);
  if (length > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (length > (UINT32_MAX - Prefix) / sizeof(OLECHAR) - 1) return nullptr;
  const UINT bytes = length * static_cast<UINT>(sizeof(OLECHAR));
  char* base = static_cast<char*>(malloc(Prefix + bytes + sizeof(OLECHAR)));
  if (base == nullptr) return nullptr;
  memcpy(base, &bytes, sizeof(bytes));
  BSTR result = reinterpret_cast<BSTR>(base + Prefix);
  // Text that is left for the caller to fill is zeroed, so that it never reads
  // indeterminate memory.
  if (text != nullptr) {
    memcpy(result, text, bytes);
  } else {
    memset(result, 0, bytes);
  }
  result[length] = L'\0';
  return result;
}

void SysFreeString(BSTR text) {
  if (text != nullptr) free(Base(text));
}

UINT SysStringLen(BSTR text) {
  return text == nullptr ? 0 : ByteLength(text) / static_cast<UINT>(sizeof(OLECHAR));
}

UINT SysStringByteLen(BSTR text) { return text == nullptr ? 0 : ByteLength(text); }

void VariantInit(VARIANTARG* variant) { variant->vt = VT_EMPTY; }

HRESULT VariantClear(VARIANTARG* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  switch (variant->vt) {
    case VT_BSTR:
      SysFreeString(variant->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (variant->punkVal != nullptr) variant->punkVal->Release();
      break;
    default:
      break;
  }
  variant->vt = VT_EMPTY;
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* destination, const VARIANTARG* source) {
  if (destination == nullptr || source == nullptr) return E_INVALIDARG;
  if (destination == source) return S_OK;
  VARIANT copy = *source;
  if (source->vt == VT_BSTR) {
    // A null BSTR, which stands for the empty text, becomes an allocated empty one.
    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) &&
             source->punkVal != nullptr) {
    source->punkVal->AddRef();
  }
  VariantClear(destination);
  *destination = copy;
  return S_OK;
}
