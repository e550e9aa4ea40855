// CpDispatchObject<I>: the COM object root of every object the control-point
// component hands out.
//
// It implements IUnknown (RefCounted's count; QueryInterface answers IUnknown,
// IDispatch and the interface's own IID) and the four IDispatch operations
// as stubs: the objects are called through their virtual tables, never by name, so
// GetTypeInfoCount answers 0 and the other three E_NOTIMPL.
//
// An object starts with one reference, owned by its creator, which hands it out or
// releases it. The object deletes itself when the last reference goes. AddRef and
// Release may be called on any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_

#include "platform/ComInterfaces.h"
#include "platform/Platform.h"

template <typename Interface>
class CpDispatchObject : public RefCounted<Interface> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(static_cast<Interface*>(this), iid,
                                {&IID_IUnknown, &IID_IDispatch, iid_}, object);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  explicit CpDispatchObject(const IID& iid) : iid_(&iid) {}

 private:
  const IID* iid_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_
