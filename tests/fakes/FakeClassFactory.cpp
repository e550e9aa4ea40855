/*
 * Passes creation requests on to the component until Detach clears the pointer.
 */
#include "tests/fakes/FakeClassFactory.h"

#include "tests/fakes/FakeComponent.h"

ComPtr<FakeClassFactory> FakeClassFactory::Create(FakeComponent* component) {
  return ComPtr<FakeClassFactory>(new FakeClassFactory(component));
}

void FakeClassFactory::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  component_ = nullptr;
}

HRESULT FakeClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Held until CreateFinder returns, so Detach, and with it the component's destructor, cannot
  // overtake a creation in progress.
  std::lock_guard<std::mutex> lock(mutex_);
  if (component_ == nullptr) return E_UNEXPECTED;
  return component_->CreateFinder(iid, object);
}

HRESULT FakeClassFactory::LockServer(BOOL) { return S_OK; }
