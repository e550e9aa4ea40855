// ErrorObject: the error object that CreateErrorInfo hands out. It is filled through
// ICreateErrorInfo and read through IErrorInfo; both interfaces reach the same
// object. Texts that were never set read back as null BSTRs.
//
// Reference counting is atomic and the fields are guarded, so the object may be
// passed between threads.
#ifndef TEVDS_PLATFORM_LINUX_ERROROBJECT_H_
#define TEVDS_PLATFORM_LINUX_ERROROBJECT_H_

#include <atomic>
#include <mutex>

#include "platform/BStr.h"
#include "platform/Platform.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class ErrorObject final : public ICreateErrorInfo, public IErrorInfo {
 public:
  // Starts with one reference, owned by the caller.
  ErrorObject() : references_(1), helpContext_(0), guid_() {}
  ErrorObject(const ErrorObject&) = delete;
  ErrorObject& operator=(const ErrorObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override;
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override;
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override;
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override;
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override;

  // Each getter gives E_INVALIDARG for a null out-pointer, E_OUTOFMEMORY when a
  // copy cannot be made, S_OK otherwise; the caller frees the BSTR it receives.
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override;
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override;
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override;
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override;
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override;

 private:
  ~ErrorObject() = default;
  HRESULT Store(LPOLESTR text, BStr* field);
  HRESULT Load(const BStr& field, BSTR* text);

  std::atomic<ULONG> references_;
  std::mutex mutex_;
  DWORD helpContext_;
  GUID guid_;
  BStr source_;
  BStr description_;
  BStr helpFile_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_ERROROBJECT_H_
