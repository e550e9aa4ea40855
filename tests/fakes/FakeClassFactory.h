// FakeClassFactory: the class object that a FakeComponent registers under
// CLSID_CpFinder; CoCreateInstance calls its CreateInstance.
//
// CreateInstance answers E_POINTER for a null `object`, CLASS_E_NOAGGREGATION for an
// outer object, E_UNEXPECTED once its component has gone (Detach), and otherwise
// what the component's creation answers. LockServer answers S_OK.
#ifndef TEVDS_TESTS_FAKES_FAKECLASSFACTORY_H_
#define TEVDS_TESTS_FAKES_FAKECLASSFACTORY_H_

#include <mutex>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeUnknown.h"

class FakeComponent;

class FakeClassFactory : public FakeUnknown<IClassFactory, IID_IClassFactory> {
 public:
  static ComPtr<FakeClassFactory> Create(FakeComponent* component);

  // Forgets the component; waits for a creation in progress to end.
  void Detach();

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  explicit FakeClassFactory(FakeComponent* component) : component_(component) {}

  std::mutex mutex_;
  FakeComponent* component_;
};

#endif  // TEVDS_TESTS_FAKES_FAKECLASSFACTORY_H_
