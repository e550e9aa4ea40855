/*
 * Stands in for an error object whose source cannot be read, clearing the BSTR out-values it is
 * given.
 */
#include "tests/fakes/FakeErrorInfo.h"

ComPtr<FakeErrorInfo> FakeErrorInfo::Create(HRESULT sourceResult) {
  return ComPtr<FakeErrorInfo>(new FakeErrorInfo(sourceResult));
}

HRESULT FakeErrorInfo::GetGUID(GUID*) { return E_NOTIMPL; }

HRESULT FakeErrorInfo::GetSource(BSTR* source) {
  if (source == nullptr) return E_POINTER;
  *source = nullptr;
  // Returned as it was given to Create, so only a failure code there makes GetSource fail.
  return sourceResult_;
}

HRESULT FakeErrorInfo::GetDescription(BSTR* description) {
  if (description != nullptr) *description = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeErrorInfo::GetHelpFile(BSTR* helpFile) {
  if (helpFile != nullptr) *helpFile = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeErrorInfo::GetHelpContext(DWORD*) { return E_NOTIMPL; }
