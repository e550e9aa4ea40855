// FakeHeaderSet: a scriptable ICpHeaderSet that records the headers it is given.
//
// A FakeFinder owns two of them (HeaderSetA, HeaderSetB) and hands them out from
// GetHeaderSetA / GetHeaderSetB. SetHeader records every call in order, failed ones
// included, and keeps the headers of the successful calls (a name set again keeps
// its place and takes the new value). Names and values are kept as given: nothing
// is checked, a null BSTR is recorded as such.
//
// Thread safe; the accessors return copies.
#ifndef TEVDS_TESTS_FAKES_FAKEHEADERSET_H_
#define TEVDS_TESTS_FAKES_FAKEHEADERSET_H_

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeCallScript.h"
#include "tests/fakes/FakeDispatch.h"
#include "upnp/UPnPCPLib.h"

class FakeHeaderSet : public FakeDispatch<ICpHeaderSet, IID_ICpHeaderSet> {
 public:
  enum class Op { kSetHeader };
  // One SetHeader call.
  struct Call {
    FakeText name;
    FakeText value;
    HRESULT result;  // what the fake answered
  };

  static ComPtr<FakeHeaderSet> Create();

  // Every later SetHeader answers `result` and keeps nothing.
  FakeHeaderSet& Fail(HRESULT result);
  // Only the nth SetHeader call (from 1) answers `result`: FailNth(2, E_FAIL) makes
  // the second call fail.
  FakeHeaderSet& FailNth(int nth, HRESULT result);
  FakeHeaderSet& Restore();

  // Every SetHeader call so far, in order.
  std::vector<Call> Calls() const;
  int CallCount() const { return script_.Count(Op::kSetHeader); }
  // The headers set successfully, in the order they were first set; a null BSTR
  // counts as the empty text here.
  std::vector<std::pair<std::wstring, std::wstring>> Headers() const;
  // The value of header `name`, or std::nullopt when it was never set successfully.
  std::optional<std::wstring> Header(const std::wstring& name) const;

  HRESULT STDMETHODCALLTYPE SetHeader(BSTR name, BSTR value) override;

 private:
  FakeHeaderSet() = default;
  // Records a successful SetHeader; mutex_ held.
  void SetKept(const std::wstring& key, const std::wstring& text);

  FakeCallScript<Op> script_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEHEADERSET_H_
