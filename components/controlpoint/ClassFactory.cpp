#include "components/controlpoint/ClassFactory.h"

#include "components/controlpoint/CpFinder.h"
#include "platform/ComInterfaces.h"

ClassFactory::ClassFactory() : references_(1) {}

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
  return AnswerQueryInterface(static_cast<IClassFactory*>(this), iid,
                              {&IID_IUnknown, &IID_IClassFactory}, object);
}

ULONG ClassFactory::AddRef() { return ++references_; }

ULONG ClassFactory::Release() {
  ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CpFinder::Create(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL) { return S_OK; }
