// ErrorObjects: hands the detail of a failed device request to the calling thread's
// COM error object.
//
// CallAction and FetchDevice fail with one of the CP_E_* codes of UPnPCPLib.h. For
// CP_E_HTTP_STATUS the error object's source text is the HTTP status in decimal, for
// CP_E_UPNP_FAULT the UPnP errorCode of the SOAP fault; for the other codes it is
// empty. The description is a readable account of the failure. The error object is
// set on the thread that made the call (the library's worker), never on the
// component thread, because GetErrorInfo reads the calling thread's object.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ERROROBJECTS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ERROROBJECTS_H_

#include <string>

#include "platform/Platform.h"

// The outcome of a device request: code S_OK, or a failure with its detail.
struct CpError {
  HRESULT code = S_OK;
  std::wstring source;
  std::wstring description;
};

class ErrorObjects {
 public:
  // Replaces the calling thread's error object with one describing `error` (source
  // and description as above, the GUID of ICpService or ICpFinder as `interfaceId`).
  // Nothing happens when the object cannot be created.
  static void SetForCurrentThread(const CpError& error, REFIID interfaceId);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ERROROBJECTS_H_
