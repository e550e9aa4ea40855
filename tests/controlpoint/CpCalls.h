// CpCalls: short forms of the component calls the control-point tests repeat.
#ifndef TEVDS_TESTS_CONTROLPOINT_CPCALLS_H_
#define TEVDS_TESTS_CONTROLPOINT_CPCALLS_H_

#include <functional>
#include <string>

#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

class CpCalls {
 public:
  // The text a BSTR getter hands out; "<failed 0x...>" when it fails.
  static std::wstring Text(const std::function<HRESULT(BSTR*)>& get);
  // The calling thread's error object's source text (taking the object); "<none>"
  // when there is none.
  static std::wstring ErrorSource();
  static ComPtr<ICpService> ServiceAt(ICpDevice* device, LONG index);
  static ComPtr<ICpDevice> EmbeddedAt(ICpDevice* device, LONG index);
  static LONG ServiceCount(ICpDevice* device);
  static LONG EmbeddedCount(ICpDevice* device);
  // Calls GetProtocolInfo.
  static HRESULT GetProtocolInfo(ICpService* service, ComPtr<ICpActionResult>* result);
  // The out-argument `name` of `result`; *status gets the HRESULT.
  static std::wstring OutArgument(ICpActionResult* result, const wchar_t* name, HRESULT* status);
  // A BSTR of `url` for FetchDevice.
  static HRESULT Fetch(ICpFinder* finder, const std::string& url, ComPtr<ICpDevice>* device);
};

#endif  // TEVDS_TESTS_CONTROLPOINT_CPCALLS_H_
