// FakeVariant: a copyable VARIANT value, for the arguments of scripted events and
// the out-arguments of scripted action results.
//
// The holder owns its VARIANT (a BSTR is freed, an interface released when it goes);
// copies are deep (VariantCopy), but a null BSTR stays null, where VariantCopy makes
// an empty one. Copying throws std::bad_alloc when memory runs out.
#ifndef TEVDS_TESTS_FAKES_FAKEVARIANT_H_
#define TEVDS_TESTS_FAKES_FAKEVARIANT_H_

#include <string>

#include "platform/Platform.h"

class FakeVariant {
 public:
  // VT_EMPTY.
  FakeVariant();
  FakeVariant(const FakeVariant& other);
  FakeVariant(FakeVariant&& other) noexcept;
  FakeVariant& operator=(FakeVariant other) noexcept;
  ~FakeVariant();

  // VT_BSTR holding a copy of `text`; a null `text` gives a VT_BSTR with a null BSTR.
  static FakeVariant Text(const wchar_t* text);
  // VT_BSTR holding `text`, embedded NULs included.
  static FakeVariant Text(const std::wstring& text);
  // VT_I4.
  static FakeVariant Long(LONG number);
  // VT_BOOL (VARIANT_TRUE or VARIANT_FALSE).
  static FakeVariant Bool(bool value);
  // A deep copy of any VARIANT.
  static FakeVariant Copy(const VARIANT& value);

  const VARIANT& Get() const { return value_; }
  VARTYPE Type() const { return value_.vt; }
  // Makes `destination`, taken as uninitialised (nothing in it is freed), a deep
  // copy of the value. S_OK; E_POINTER for a null `destination`; E_OUTOFMEMORY.
  HRESULT CopyTo(VARIANT* destination) const;

 private:
  VARIANT value_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEVARIANT_H_
