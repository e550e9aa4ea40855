/*
 * Answers out-argument requests from a map that the setters fill. The map, the missing-argument
 * result and the recorded names share mutex_, while scripted failures and the call count live in
 * script_, which has its own lock. Setters return the object itself, so a test can chain its
 * setup.
 */
#include "tests/fakes/FakeActionResult.h"

ComPtr<FakeActionResult> FakeActionResult::Create() {
  return ComPtr<FakeActionResult>(new FakeActionResult());
}

ComPtr<FakeActionResult> FakeActionResult::ProtocolInfo(const wchar_t* source,
                                                        const wchar_t* sink) {
  ComPtr<FakeActionResult> result = Create();
  result->SetText(L"Source", source).SetText(L"Sink", sink);
  return result;
}

FakeActionResult::FakeActionResult() : missing_(E_INVALIDARG) {}

FakeActionResult& FakeActionResult::SetArgument(const std::wstring& name,
                                                const FakeVariant& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  arguments_[name] = value;
  return *this;
}

FakeActionResult& FakeActionResult::SetText(const std::wstring& name, const wchar_t* text) {
  return SetArgument(name, FakeVariant::Text(text));
}

FakeActionResult& FakeActionResult::SetLong(const std::wstring& name, LONG number) {
  return SetArgument(name, FakeVariant::Long(number));
}

FakeActionResult& FakeActionResult::RemoveArgument(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing a name that was never set does nothing. Later requests for it get the missing-argument
  // result.
  arguments_.erase(name);
  return *this;
}

FakeActionResult& FakeActionResult::SetMissingResult(HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  missing_ = result;
  return *this;
}

FakeActionResult& FakeActionResult::Fail(HRESULT result) {
  script_.Fail(Op::kGetOutArgument, result);
  return *this;
}

FakeActionResult& FakeActionResult::FailNth(int nth, HRESULT result) {
  script_.FailNth(Op::kGetOutArgument, nth, result);
  return *this;
}

FakeActionResult& FakeActionResult::Restore() {
  // Arguments and the missing-argument result stay as set, and so does the call count: after three
  // calls, the next one is still the fourth for FailNth.
  script_.Restore(Op::kGetOutArgument);
  return *this;
}

std::vector<FakeText> FakeActionResult::NamesAsked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return namesAsked_;
}

HRESULT FakeActionResult::GetOutArgument(VARIANT name, VARIANT* value) {
  // Counted before any check, so calls with bad arguments also move FailNth forward.
  FakeCallOutcome outcome = script_.Enter(Op::kGetOutArgument);
  if (value == nullptr) return E_POINTER;
  // Initialises without clearing: whatever the caller's VARIANT held before is overwritten, not
  // freed.
  VariantInit(value);
  if (outcome.fail) return outcome.result;
  if (name.vt != VT_BSTR) return E_INVALIDARG;
  FakeText key = FakeTextFromBstr(name.bstrVal);
  std::lock_guard<std::mutex> lock(mutex_);
  // Recorded ahead of the lookup, so names that are not set appear too.
  namesAsked_.push_back(key);
  // A null BSTR is looked up as the empty name.
  auto argument = arguments_.find(key.value_or(std::wstring()));
  if (argument == arguments_.end()) return missing_;
  return argument->second.CopyTo(value);
}
