// FakeActionResult: a scriptable ICpActionResult holding out-arguments of any
// VARIANT type.
//
// GetOutArgument takes the argument's name as a VT_BSTR (another type answers
// E_INVALIDARG) and answers a deep copy of its value (a VT_BSTR with a null BSTR,
// VT_I4, ... as set). A name that is not set answers the missing-argument result
// (E_INVALIDARG unless changed) with VT_EMPTY. Fail / FailNth make the call itself
// fail. The names asked for are recorded in order. Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKEACTIONRESULT_H_
#define TEVDS_TESTS_FAKES_FAKEACTIONRESULT_H_

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeCallScript.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeVariant.h"
#include "upnp/UPnPCPLib.h"

class FakeActionResult : public FakeDispatch<ICpActionResult, IID_ICpActionResult> {
 public:
  enum class Op { kGetOutArgument };

  // No out-arguments.
  static ComPtr<FakeActionResult> Create();
  // The out-arguments of GetProtocolInfo: "Source" and "Sink" as VT_BSTR (a null text
  // as a null BSTR).
  static ComPtr<FakeActionResult> ProtocolInfo(const wchar_t* source, const wchar_t* sink);

  FakeActionResult& SetArgument(const std::wstring& name, const FakeVariant& value);
  // SetArgument with FakeVariant::Text(text) / FakeVariant::Long(number).
  FakeActionResult& SetText(const std::wstring& name, const wchar_t* text);
  FakeActionResult& SetLong(const std::wstring& name, LONG number);
  FakeActionResult& RemoveArgument(const std::wstring& name);
  FakeActionResult& SetMissingResult(HRESULT result);
  // GetOutArgument answers `result` (value VT_EMPTY) from now on / at its nth call.
  FakeActionResult& Fail(HRESULT result);
  FakeActionResult& FailNth(int nth, HRESULT result);
  FakeActionResult& Restore();
  int CallCount() const { return script_.Count(Op::kGetOutArgument); }
  // The names asked for (those given as VT_BSTR), in order.
  std::vector<FakeText> NamesAsked() const;

  HRESULT STDMETHODCALLTYPE GetOutArgument(VARIANT name, VARIANT* value) override;

 private:
  FakeActionResult();

  FakeCallScript<Op> script_;
  mutable std::mutex mutex_;
  std::map<std::wstring, FakeVariant> arguments_;
  HRESULT missing_;
  std::vector<FakeText> namesAsked_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEACTIONRESULT_H_
