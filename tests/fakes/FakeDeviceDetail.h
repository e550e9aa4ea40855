// FakeDeviceDetail: a scriptable ICpDeviceDetail, whose GetDetailCode answers its
// code text (a null text as a null BSTR with S_OK) unless scripted otherwise.
// Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKEDEVICEDETAIL_H_
#define TEVDS_TESTS_FAKES_FAKEDEVICEDETAIL_H_

#include <mutex>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeCallScript.h"
#include "tests/fakes/FakeDispatch.h"
#include "upnp/UPnPCPLib.h"

class FakeDeviceDetail : public FakeDispatch<ICpDeviceDetail, IID_ICpDeviceDetail> {
 public:
  enum class Op { kGetDetailCode };

  static ComPtr<FakeDeviceDetail> Create(const wchar_t* detailCode);

  FakeDeviceDetail& SetDetailCode(const wchar_t* detailCode);
  // GetDetailCode answers `result` from now on / at its nth call only.
  FakeDeviceDetail& Fail(HRESULT result);
  FakeDeviceDetail& FailNth(int nth, HRESULT result);
  // GetDetailCode succeeds with a null BSTR.
  FakeDeviceDetail& ReturnNull();
  FakeDeviceDetail& Restore();
  int CallCount() const { return script_.Count(Op::kGetDetailCode); }

  HRESULT STDMETHODCALLTYPE GetDetailCode(BSTR* code) override;

 private:
  FakeDeviceDetail() = default;

  FakeCallScript<Op> script_;
  mutable std::mutex mutex_;
  FakeText detailCode_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEDEVICEDETAIL_H_
