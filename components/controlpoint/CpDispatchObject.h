// CpDispatchObject<I>: the COM object root of every object the control-point
// component hands out.
//
// It implements IUnknown (an atomic reference count; QueryInterface answers
// IUnknown, IDispatch and the interface's own IID) and the four IDispatch operations
// as stubs: the objects are called through their virtual tables, never by name, so
// GetTypeInfoCount answers 0 and the other three E_NOTIMPL.
//
// An object starts with one reference, owned by its creator, which hands it out or
// releases it. The object deletes itself when the last reference goes. AddRef and
// Release may be called on any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_

#include <atomic>

#include "platform/ComInterfaces.h"
#include "platform/Platform.h"

template <typename Interface>
class CpDispatchObject : public Interface {
 public:
  CpDispatchObject(const CpDispatchObject&) = delete;
  CpDispatchObject& operator=(const CpDispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return AnswerQueryInterface(static_cast<Interface*>(this), iid,
                                {&IID_IUnknown, &IID_IDispatch, iid_}, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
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
  explicit CpDispatchObject(const IID& iid) : iid_(&iid), references_(1) {}
  virtual ~CpDispatchObject() = default;

 private:
  const IID* iid_;
  std::atomic<ULONG> references_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDISPATCHOBJECT_H_
