// FakeUnknown<Interface, kIid>: IUnknown for a fake object that implements
// `Interface` (whose own identifier is kIid) on top of FakeObject.
//
// QueryInterface answers IUnknown and kIid with the object itself (one identity for
// every interface), E_NOINTERFACE (and a null *object) for anything else, and
// E_POINTER for a null `object`. A derived class that implements more interfaces
// overrides FindInterface and falls back on its base's.
#ifndef TEVDS_TESTS_FAKES_FAKEUNKNOWN_H_
#define TEVDS_TESTS_FAKES_FAKEUNKNOWN_H_

#include "platform/Platform.h"
#include "tests/fakes/FakeObject.h"

template <typename Interface, const IID& kIid>
class FakeUnknown : public Interface, public FakeObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    void* found = FindInterface(iid);
    if (found == nullptr) return E_NOINTERFACE;
    AddRefObject();
    *object = found;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

 protected:
  FakeUnknown() = default;

  // The object's pointer for `iid` (not yet AddRef'ed), or null.
  virtual void* FindInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      return static_cast<Interface*>(this);
    }
    return nullptr;
  }
};

#endif  // TEVDS_TESTS_FAKES_FAKEUNKNOWN_H_
