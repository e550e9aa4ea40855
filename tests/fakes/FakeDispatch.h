// FakeDispatch<Interface, kIid>: the base of every fake that implements one of the
// IDispatch-based ICp* interfaces.
//
// QueryInterface answers IUnknown, IDispatch and kIid (see FakeUnknown). The fakes
// are called through their virtual tables only, so the four IDispatch operations
// answer E_NOTIMPL (their out-values untouched).
#ifndef TEVDS_TESTS_FAKES_FAKEDISPATCH_H_
#define TEVDS_TESTS_FAKES_FAKEDISPATCH_H_

#include "platform/Platform.h"
#include "tests/fakes/FakeUnknown.h"

template <typename Interface, const IID& kIid>
class FakeDispatch : public FakeUnknown<Interface, kIid> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  FakeDispatch() = default;

  void* FindInterface(REFIID iid) override {
    if (IsEqualIID(iid, IID_IDispatch)) return static_cast<Interface*>(this);
    return FakeUnknown<Interface, kIid>::FindInterface(iid);
  }
};

#endif  // TEVDS_TESTS_FAKES_FAKEDISPATCH_H_
