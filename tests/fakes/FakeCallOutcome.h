// FakeCallOutcome: what one call of a fake operation is to answer, as its
// FakeCallScript decided, and the helpers that fill an operation's out-value
// accordingly.
//
// Every helper first sets the out-value to its empty state (null BSTR, null object,
// VARIANT_FALSE) when the out-pointer is not null, then answers:
//   - E_POINTER for a null out-pointer, whatever was scripted;
//   - the scripted result when the call is to fail (the out-value stays empty);
//   - S_OK with the empty out-value when the call is to succeed with "null";
//   - otherwise S_OK with the value (a BSTR copy, or an object with a new reference);
//     E_OUTOFMEMORY when a BSTR cannot be allocated.
#ifndef TEVDS_TESTS_FAKES_FAKECALLOUTCOME_H_
#define TEVDS_TESTS_FAKES_FAKECALLOUTCOME_H_

#include <optional>
#include <string>

#include "platform/Platform.h"

// A text as the fakes keep it: std::nullopt stands for a null BSTR.
using FakeText = std::optional<std::wstring>;

// `text` as a FakeText: null gives std::nullopt (a null BSTR), anything else a copy.
inline FakeText MakeFakeText(const wchar_t* text) {
  return text == nullptr ? FakeText() : FakeText(std::wstring(text));
}

// A BSTR argument as a FakeText: a null BSTR gives std::nullopt, anything else its
// SysStringLen characters (embedded NULs included).
inline FakeText FakeTextFromBstr(BSTR text) {
  return text == nullptr ? FakeText() : FakeText(std::wstring(text, SysStringLen(text)));
}

struct FakeCallOutcome {
  bool fail = false;      // answer `result` with an empty out-value
  HRESULT result = S_OK;  // the answer of a failing call
  bool null = false;      // succeed with a null BSTR / no object

  // For operations without an out-value: the scripted failure, else S_OK.
  HRESULT Plain() const { return fail ? result : S_OK; }
  // A text getter; a std::nullopt `value` is answered as a null BSTR with S_OK.
  HRESULT Text(const FakeText& value, BSTR* out) const;
  // A VARIANT_BOOL getter (a "null" answer gives VARIANT_FALSE).
  HRESULT Flag(VARIANT_BOOL value, VARIANT_BOOL* out) const;
  // An object getter; a null `value` is answered as no object with S_OK.
  template <typename Interface>
  HRESULT Object(Interface* value, Interface** out) const {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (fail) return result;
    if (null || value == nullptr) return S_OK;
    value->AddRef();
    *out = value;
    return S_OK;
  }
};

#endif  // TEVDS_TESTS_FAKES_FAKECALLOUTCOME_H_
