/*
 * Implements an error object that is filled through ICreateErrorInfo and read through IErrorInfo,
 * both served by one reference-counted instance. A mutex guards the stored values, so setters and
 * getters may run on different threads. Text goes in through Store and comes out through Load,
 * which hands the caller a separate copy to free.
 */
#include "platform/linux/ErrorObject.h"

#include <new>

namespace tevds_platform {

HRESULT ErrorObject::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered through ICreateErrorInfo so that the object has one identity.
  if (iid == IID_IUnknown || iid == IID_ICreateErrorInfo) {
    *object = static_cast<ICreateErrorInfo*>(this);
  } else if (iid == IID_IErrorInfo) {
    *object = static_cast<IErrorInfo*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ErrorObject::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG ErrorObject::Release() {
  // The result comes from the subtraction itself, since another thread may delete the object right
  // after it. The acquire-release order makes the other threads' earlier writes visible before the
  // destructor runs.
  const ULONG remaining = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT ErrorObject::SetGUID(REFGUID guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  guid_ = guid;
  return S_OK;
}

HRESULT ErrorObject::SetSource(LPOLESTR source) { return Store(source, &source_); }

HRESULT ErrorObject::SetDescription(LPOLESTR description) {
  return Store(description, &description_);
}

HRESULT ErrorObject::SetHelpFile(LPOLESTR helpFile) { return Store(helpFile, &helpFile_); }

HRESULT ErrorObject::SetHelpContext(DWORD helpContext) {
  std::lock_guard<std::mutex> lock(mutex_);
  helpContext_ = helpContext;
  return S_OK;
}

HRESULT ErrorObject::GetGUID(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *guid = guid_;
  return S_OK;
}

HRESULT ErrorObject::GetSource(BSTR* source) { return Load(source_, source); }

HRESULT ErrorObject::GetDescription(BSTR* description) { return Load(description_, description); }

HRESULT ErrorObject::GetHelpFile(BSTR* helpFile) { return Load(helpFile_, helpFile); }

HRESULT ErrorObject::GetHelpContext(DWORD* helpContext) {
  if (helpContext == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *helpContext = helpContext_;
  return S_OK;
}

HRESULT ErrorObject::Store(LPOLESTR text, BStr* field) {
  try {
    // Copying before taking the lock keeps the allocation outside it, and a failed copy leaves the
    // old text in place.
    BStr copy(text);
    std::lock_guard<std::mutex> lock(mutex_);
    *field = std::move(copy);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ErrorObject::Load(const BStr& field, BSTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *text = nullptr;
  // A null field is returned as a null BSTR with S_OK; without this check SysAllocStringLen would
  // turn it into an allocated empty string.
  if (field.IsNull()) return S_OK;
  *text = SysAllocStringLen(field.Get(), SysStringLen(field.Get()));
  return *text == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace tevds_platform
