// FakeErrorInfo: an error object whose GetSource fails, for failures whose detail
// cannot be read. The other IErrorInfo operations answer E_NOTIMPL. A FakeService
// sets one as the calling thread's error object (see FakeService::Outcome).
#ifndef TEVDS_TESTS_FAKES_FAKEERRORINFO_H_
#define TEVDS_TESTS_FAKES_FAKEERRORINFO_H_

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeUnknown.h"

class FakeErrorInfo : public FakeUnknown<IErrorInfo, IID_IErrorInfo> {
 public:
  // GetSource answers `sourceResult` with a null BSTR.
  static ComPtr<FakeErrorInfo> Create(HRESULT sourceResult);

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override;
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override;
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override;
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override;

 private:
  explicit FakeErrorInfo(HRESULT sourceResult) : sourceResult_(sourceResult) {}

  const HRESULT sourceResult_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEERRORINFO_H_
