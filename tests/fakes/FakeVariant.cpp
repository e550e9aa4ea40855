/*
 * Holds one VARIANT that is initialised in every constructor and cleared in the destructor, so
 * each BSTR or interface in it has one owner. Copies go through CopyVariant, which keeps a null
 * BSTR null; moves and assignment pass the raw value along without allocating.
 */
#include "tests/fakes/FakeVariant.h"

#include <new>
#include <utility>

namespace {

// VariantCopy, except that a null BSTR stays null (VariantCopy makes it an empty
// one, as Windows does), so that a scripted null reaches the code under test.
HRESULT CopyVariant(VARIANT* destination, const VARIANT* source) {
  if (source->vt == VT_BSTR && source->bstrVal == nullptr) {
    // Frees what the destination held, so it must be an initialised VARIANT. The plain assignment
    // after it shares nothing, as the pointer is null.
    VariantClear(destination);
    *destination = *source;
    return S_OK;
  }
  // The source is const in the Windows SDK's declaration, not in MinGW's.
  return VariantCopy(destination, const_cast<VARIANT*>(source));
}

}  // namespace

FakeVariant::FakeVariant() { VariantInit(&value_); }

// Delegating first means the destructor still runs if the copy throws.
FakeVariant::FakeVariant(const FakeVariant& other) : FakeVariant() {
  if (FAILED(CopyVariant(&value_, &other.value_))) throw std::bad_alloc();
}

FakeVariant::FakeVariant(FakeVariant&& other) noexcept : value_(other.value_) {
  // The source becomes VT_EMPTY; otherwise both destructors would free the same BSTR.
  VariantInit(&other.value_);
}

FakeVariant& FakeVariant::operator=(FakeVariant other) noexcept {
  // The parameter leaves with the old value and frees it, which also makes self-assignment work.
  std::swap(value_, other.value_);
  return *this;
}

FakeVariant::~FakeVariant() { VariantClear(&value_); }

FakeVariant FakeVariant::Text(const wchar_t* text) {
  FakeVariant variant;
  variant.value_.vt = VT_BSTR;
  variant.value_.bstrVal = SysAllocString(text);
  // SysAllocString answers null for a null text too, so only a null from a real text means that
  // memory ran out.
  if (text != nullptr && variant.value_.bstrVal == nullptr) throw std::bad_alloc();
  return variant;
}

FakeVariant FakeVariant::Text(const std::wstring& text) {
  FakeVariant variant;
  variant.value_.vt = VT_BSTR;
  variant.value_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (variant.value_.bstrVal == nullptr) throw std::bad_alloc();
  return variant;
}

FakeVariant FakeVariant::Long(LONG number) {
  FakeVariant variant;
  variant.value_.vt = VT_I4;
  variant.value_.lVal = number;
  return variant;
}

FakeVariant FakeVariant::Bool(bool value) {
  FakeVariant variant;
  variant.value_.vt = VT_BOOL;
  variant.value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return variant;
}

FakeVariant FakeVariant::Copy(const VARIANT& value) {
  FakeVariant variant;
  if (FAILED(CopyVariant(&variant.value_, &value))) throw std::bad_alloc();
  return variant;
}

HRESULT FakeVariant::CopyTo(VARIANT* destination) const {
  if (destination == nullptr) return E_POINTER;
  VariantInit(destination);
  return CopyVariant(destination, &value_);
}
