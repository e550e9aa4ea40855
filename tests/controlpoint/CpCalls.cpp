/*
 * Wraps COM calls on devices, services and action results so that a test gets a plain value, a
 * pointer or a text in one line. Failure stays visible in what comes back: Text turns it into a
 * marker, the list helpers into an empty pointer or -1, and the remaining calls hand on the
 * HRESULT itself. ErrorSource reads its text through Text, so a failing getter shows up there in
 * the same form.
 */
#include "tests/controlpoint/CpCalls.h"

#include <sstream>

#include "platform/BStr.h"
#include "platform/Variant.h"

std::wstring CpCalls::Text(const std::function<HRESULT(BSTR*)>& get) {
  BStr text;
  HRESULT result = get(text.Out());
  if (FAILED(result)) {
    std::wostringstream failed;
    // E_FAIL gives "<failed 0x80004005>", so a failed comparison prints the code.
    failed << L"<failed 0x" << std::hex << static_cast<unsigned>(result) << L">";
    return failed.str();
  }
  return text.ToString();
}

std::wstring CpCalls::ErrorSource() {
  ComPtr<IErrorInfo> info;
  // With no error object GetErrorInfo returns S_FALSE, which SUCCEEDED would accept; hence the
  // comparison with S_OK.
  if (GetErrorInfo(0, info.Out()) != S_OK || !info) return L"<none>";
  return Text([&info](BSTR* source) { return info->GetSource(source); });
}

ComPtr<ICpService> CpCalls::ServiceAt(ICpDevice* device, LONG index) {
  ComPtr<ICpServiceList> services;
  ComPtr<ICpService> service;
  if (FAILED(device->GetServiceList(services.Out()))) return service;
  Variant position = Variant::FromLong(index);
  services->GetAt(position.Get(), service.Out());
  return service;
}

ComPtr<ICpDevice> CpCalls::EmbeddedAt(ICpDevice* device, LONG index) {
  ComPtr<ICpDeviceList> devices;
  ComPtr<ICpDevice> child;
  if (FAILED(device->GetEmbeddedDevices(devices.Out()))) return child;
  Variant position = Variant::FromLong(index);
  devices->GetAt(position.Get(), child.Out());
  return child;
}

LONG CpCalls::ServiceCount(ICpDevice* device) {
  ComPtr<ICpServiceList> services;
  // Stays -1 when the list can't be had, which keeps that apart from an empty list's 0.
  LONG count = -1;
  if (SUCCEEDED(device->GetServiceList(services.Out()))) services->GetCount(&count);
  return count;
}

LONG CpCalls::EmbeddedCount(ICpDevice* device) {
  ComPtr<ICpDeviceList> devices;
  LONG count = -1;
  if (SUCCEEDED(device->GetEmbeddedDevices(devices.Out()))) devices->GetCount(&count);
  return count;
}

HRESULT CpCalls::GetProtocolInfo(ICpService* service, ComPtr<ICpActionResult>* result) {
  BStr action(L"GetProtocolInfo");
  Variant none;
  return service->CallAction(action.Get(), none.Get(), result->Out());
}

std::wstring CpCalls::OutArgument(ICpActionResult* result, const wchar_t* name, HRESULT* status) {
  Variant argument = Variant::FromText(name);
  Variant value;
  *status = result->GetOutArgument(argument.Get(), value.Out());
  if (FAILED(*status) || value.Type() != VT_BSTR) return L"";
  // A null BSTR stands for an empty text in COM, but building a std::wstring from a null pointer
  // is undefined.
  return value.Get().bstrVal != nullptr ? value.Get().bstrVal : L"";
}

HRESULT CpCalls::Fetch(ICpFinder* finder, const std::string& url, ComPtr<ICpDevice>* device) {
  // Widens byte by byte, which is right for ASCII URLs only.
  BStr text(std::wstring(url.begin(), url.end()));
  return finder->FetchDevice(text.Get(), device->Out());
}
