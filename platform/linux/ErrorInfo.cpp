#include <new>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "platform/linux/ErrorObject.h"
#include "platform/linux/ThreadErrorInfo.h"

namespace {
// The holder's destructor releases the object when the thread ends.
thread_local ComPtr<IErrorInfo> threadErrorInfo;
}  // namespace

namespace tevds_platform {
void ReleaseThreadErrorInfo() { threadErrorInfo.Reset(); }
}  // namespace tevds_platform

HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = new (std::nothrow) tevds_platform::ErrorObject();
  return *info == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  // Assigning may release the previous object, which runs its destructor; the
  // holder is updated first so that no code ever sees a released object in it.
  ComPtr<IErrorInfo> previous = std::move(threadErrorInfo);
  threadErrorInfo = ComPtr<IErrorInfo>(info);
  return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *info = threadErrorInfo.Detach();
  return *info == nullptr ? S_FALSE : S_OK;
}
