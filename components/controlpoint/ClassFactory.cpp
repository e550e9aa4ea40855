/*
 * Passes creation requests on to CpFinder, holding no state of its own beyond the reference count.
 */
#include "components/controlpoint/ClassFactory.h"

#include "components/controlpoint/CpFinder.h"
#include "platform/ComInterfaces.h"

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
  return AnswerQueryInterface(static_cast<IClassFactory*>(this), iid,
                              {&IID_IUnknown, &IID_IClassFactory}, object);
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // *object is already null here, so a refused caller is not left with a stale pointer.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CpFinder::Create(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL) { return S_OK; }
