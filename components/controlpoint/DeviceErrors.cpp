/*
 * Maps GError values and HTTP statuses to the CpError codes of the control point. ForAction
 * handles the errors of action calls and leaves what is neither a fault nor a server error to
 * ForTransport; HttpStatus, BadResponse and Unreachable build one kind of error each. Every error
 * is built by Make, which fills in code, source text and description.
 */
#include "components/controlpoint/DeviceErrors.h"

#include <libgupnp/gupnp-error.h>
#include <libsoup/soup.h>

#include <string>

#include "components/controlpoint/Utf8Text.h"
#include "upnp/UPnPCPLib.h"

namespace {

CpError Make(HRESULT code, const std::wstring& source, const char* description) {
  CpError error;
  error.code = code;
  error.source = source;
  error.description = FromUtf8(description);
  return error;
}

// True for 404 or 500, false for 200 and for values outside 100 to 999, such as 0.
bool IsHttpFailureStatus(unsigned status) {
  return status >= 100 && status < 1000 && !SOUP_STATUS_IS_SUCCESSFUL(status);
}

}  // namespace

CpError DeviceErrors::ForAction(const GError* error, unsigned httpStatus) {
  if (error == nullptr) return Unreachable("the call ended without a result");
  // The fault's own code becomes the source text, so that code 402 gives the text 402.
  if (error->domain == GUPNP_CONTROL_ERROR) {
    return Make(CP_E_UPNP_FAULT, std::to_wstring(error->code), error->message);
  }
  if (error->domain == GUPNP_SERVER_ERROR) {
    // GUPnP reports both HTTP error statuses and unparsable answers in this domain;
    // the status of the answer tells them apart. A 500 whose body is no valid fault
    // is an HTTP error status too.
    if (IsHttpFailureStatus(httpStatus)) return HttpStatus(httpStatus);
    return Make(CP_E_BAD_RESPONSE, std::wstring(), error->message);
  }
  return ForTransport(error);
}

CpError DeviceErrors::ForTransport(const GError* error) {
  if (error == nullptr) return Unreachable("no answer");
  // An answer that could not be parsed or decoded counts as bad; every other transport error is
  // reported as unreachable.
  if (error->domain == SOUP_SESSION_ERROR &&
      (error->code == SOUP_SESSION_ERROR_PARSING || error->code == SOUP_SESSION_ERROR_ENCODING)) {
    return Make(CP_E_BAD_RESPONSE, std::wstring(), error->message);
  }
  return Make(CP_E_UNREACHABLE, std::wstring(), error->message);
}

CpError DeviceErrors::HttpStatus(unsigned status) {
  std::string description = "HTTP status " + std::to_string(status);
  return Make(CP_E_HTTP_STATUS, std::to_wstring(status), description.c_str());
}

CpError DeviceErrors::BadResponse(const char* why) {
  return Make(CP_E_BAD_RESPONSE, std::wstring(), why);
}

CpError DeviceErrors::Unreachable(const char* why) {
  return Make(CP_E_UNREACHABLE, std::wstring(), why);
}
