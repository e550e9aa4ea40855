/*
 * Builds a COM error object from local copies of the texts, because the setters take non-const
 * pointers; when creation fails, the thread's earlier error object stays in place.
 */
#include "components/controlpoint/ErrorObjects.h"

#include "platform/ComPtr.h"

void ErrorObjects::SetForCurrentThread(const CpError& error, REFIID interfaceId) {
  ComPtr<ICreateErrorInfo> creator;
  if (FAILED(CreateErrorInfo(creator.Out()))) return;
  std::wstring source = error.source;
  std::wstring description = error.description;
  creator->SetGUID(interfaceId);
  creator->SetSource(&source[0]);
  creator->SetDescription(&description[0]);
  ComPtr<IErrorInfo> info;
  if (FAILED(creator.As(IID_IErrorInfo, &info))) return;
  SetErrorInfo(0, info.Get());
}
