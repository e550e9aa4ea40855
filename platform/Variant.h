// Variant: owns one VARIANT and clears it (freeing its BSTR or releasing its
// interface) on every way out.
#ifndef TEVDS_PLATFORM_VARIANT_H_
#define TEVDS_PLATFORM_VARIANT_H_

#include <new>

#include "platform/Platform.h"

class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&value_); }

  // A VT_I4 variant.
  static Variant FromLong(LONG number);
  // A VT_BSTR variant holding a copy of `text`. Throws std::bad_alloc when the copy
  // cannot be allocated.
  static Variant FromText(const wchar_t* text);

  VARIANT& Get() { return value_; }
  const VARIANT& Get() const { return value_; }
  VARTYPE Type() const { return value_.vt; }
  // Clears the value held and returns its address to receive a new one.
  VARIANT* Out() {
    VariantClear(&value_);
    return &value_;
  }

 private:
  Variant(Variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
  VARIANT value_;
};

inline Variant Variant::FromLong(LONG number) {
  Variant variant;
  variant.value_.vt = VT_I4;
  variant.value_.lVal = number;
  return variant;
}

inline Variant Variant::FromText(const wchar_t* text) {
  Variant variant;
  BSTR copy = SysAllocString(text);
  if (copy == nullptr && text != nullptr) throw std::bad_alloc();
  variant.value_.vt = VT_BSTR;
  variant.value_.bstrVal = copy;
  return variant;
}

#endif  // TEVDS_PLATFORM_VARIANT_H_
