// CountingObject: a COM object for tests that counts its references and answers
// IUnknown and one further interface id. It is never deleted by Release, so a test
// can read the count after the last reference went.
#ifndef TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_
#define TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_

#include <atomic>

#include "platform/Platform.h"

// An interface id of this test program's own.
inline const IID IID_ITestThing = {
    0x6d3a3f10, 0x1c2b, 0x4a5e, {0x9b, 0x01, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc}};

class CountingObject : public IUnknown {
 public:
  explicit CountingObject(const IID& extra = IID_ITestThing) : extra_(extra) {}
  virtual ~CountingObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid != IID_IUnknown && iid != extra_) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  ULONG References() const { return references_; }

 private:
  IID extra_;
  std::atomic<ULONG> references_{0};
};

// CountingErrorInfo: an IErrorInfo that counts its references the same way, so a
// test can see who holds one. Its other methods give E_NOTIMPL.
class CountingErrorInfo : public IErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return counter_.QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return counter_.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return counter_.Release(); }
  HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD*) override { return E_NOTIMPL; }
  ULONG References() const { return counter_.References(); }

 private:
  CountingObject counter_{IID_IErrorInfo};
};

#endif  // TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_
