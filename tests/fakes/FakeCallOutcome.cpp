/*
 * Fills text and flag out-values from a scripted outcome, checking the pointer first, then
 * failure, then null.
 */
#include "tests/fakes/FakeCallOutcome.h"

HRESULT FakeCallOutcome::Text(const FakeText& value, BSTR* out) const {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (fail) return result;
  // An empty text is not null and yields a zero-length BSTR.
  if (null || !value) return S_OK;
  *out = SysAllocStringLen(value->c_str(), static_cast<UINT>(value->size()));
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT FakeCallOutcome::Flag(VARIANT_BOOL value, VARIANT_BOOL* out) const {
  if (out == nullptr) return E_POINTER;
  *out = VARIANT_FALSE;
  if (fail) return result;
  if (!null) *out = value;
  return S_OK;
}
