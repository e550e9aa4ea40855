// Test objects that count their references: a test can read the count after the last
// reference went, as Release never deletes them.
//
//   CountingUnknown<Interface, kIid>  the IUnknown part of each: QueryInterface answers
//                                     IUnknown and kIid with the object itself
//   CountingObject                    a plain COM object answering IID_ITestThing
//   CountingErrorInfo                 an IErrorInfo whose other methods give E_NOTIMPL
#ifndef TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_
#define TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_

#include <atomic>

#include "platform/Platform.h"

// An interface id of this test program's own.
inline const IID IID_ITestThing = {
    0x6d3a3f10, 0x1c2b, 0x4a5e, {0x9b, 0x01, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc}};

template <typename Interface, const IID& kIid>
class CountingUnknown : public Interface {
 public:
  virtual ~CountingUnknown() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != kIid) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  ULONG References() const { return references_; }

 private:
  std::atomic<ULONG> references_{0};
};

class CountingObject : public CountingUnknown<IUnknown, IID_ITestThing> {};

class CountingErrorInfo : public CountingUnknown<IErrorInfo, IID_IErrorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
};

#endif  // TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_
