// ClassFactory: the class object registered for CLSID_CpFinder (IClassFactory).
//
// CreateInstance(outer, iid, object) makes a new finder (CpFinder::Create):
// CLASS_E_NOAGGREGATION for a non-null `outer`. LockServer answers S_OK (the
// component lives as long as the process).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_

#include <atomic>

#include "platform/Platform.h"

class ClassFactory : public IClassFactory {
 public:
  // Starts with one reference, owned by the caller.
  ClassFactory();
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  virtual ~ClassFactory() = default;

  std::atomic<ULONG> references_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_
