// ClassFactory: the class object registered for CLSID_CpFinder (IClassFactory).
//
// CreateInstance(outer, iid, object) makes a new finder (CpFinder::Create):
// CLASS_E_NOAGGREGATION for a non-null `outer`. LockServer answers S_OK (the
// component lives as long as the process).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_

#include "platform/ComInterfaces.h"
#include "platform/Platform.h"

class ClassFactory : public RefCounted<IClassFactory> {
 public:
  // Starts with one reference, owned by the caller.
  ClassFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() override = default;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CLASSFACTORY_H_
