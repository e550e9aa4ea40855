/*
 * Answers one code text, with each scripting method bound to the single operation kGetDetailCode.
 * The text is guarded by mutex_, while script_ decides separately whether a call fails, yields
 * null or gives the text.
 */
#include "tests/fakes/FakeDeviceDetail.h"

ComPtr<FakeDeviceDetail> FakeDeviceDetail::Create(const wchar_t* detailCode) {
  ComPtr<FakeDeviceDetail> detail(new FakeDeviceDetail());
  detail->SetDetailCode(detailCode);
  return detail;
}

FakeDeviceDetail& FakeDeviceDetail::SetDetailCode(const wchar_t* detailCode) {
  std::lock_guard<std::mutex> lock(mutex_);
  detailCode_ = MakeFakeText(detailCode);
  return *this;
}

FakeDeviceDetail& FakeDeviceDetail::Fail(HRESULT result) {
  script_.Fail(Op::kGetDetailCode, result);
  return *this;
}

FakeDeviceDetail& FakeDeviceDetail::FailNth(int nth, HRESULT result) {
  script_.FailNth(Op::kGetDetailCode, nth, result);
  return *this;
}

FakeDeviceDetail& FakeDeviceDetail::ReturnNull() {
  script_.ReturnNull(Op::kGetDetailCode);
  return *this;
}

FakeDeviceDetail& FakeDeviceDetail::Restore() {
  script_.Restore(Op::kGetDetailCode);
  return *this;
}

HRESULT FakeDeviceDetail::GetDetailCode(BSTR* code) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetDetailCode);
  FakeText value;
  {
    // Copied under the lock, so a SetDetailCode on another thread cannot change the text while the
    // outcome builds its BSTR.
    std::lock_guard<std::mutex> lock(mutex_);
    value = detailCode_;
  }
  return outcome.Text(value, code);
}
