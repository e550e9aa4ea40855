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

#endif  // TEVDS_TESTS_PLATFORM_COUNTINGOBJECT_H_
