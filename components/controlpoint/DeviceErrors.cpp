/*
 * Packs each kind of request failure into a CpError, with Make as the single place where code,
 * source text and description are filled. Only a SOAP fault and an HTTP status put a number in the
 * source text; the other failures leave it empty.
 */
#include "components/controlpoint/DeviceErrors.h"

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

}  // namespace

CpError DeviceErrors::UpnpFault(int code, const char* description) {
  return Make(CP_E_UPNP_FAULT, std::to_wstring(code), description);
}

CpError DeviceErrors::ForTransport(const GError* error) {
  // A missing GError still gives a failure code, so a failed request cannot pass for S_OK.
  if (error == nullptr) return Unreachable("no answer");
  // An answer that is not HTTP, or whose body does not decode (a broken gzip stream).
  if ((error->domain == SOUP_SESSION_ERROR &&
       (error->code == SOUP_SESSION_ERROR_PARSING || error->code == SOUP_SESSION_ERROR_ENCODING)) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA)) {
    // The message is converted into the error's own string, so the GError stays the caller's to
    // free.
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

CpError DeviceErrors::TooLarge(const char* what, size_t limit) {
  // With "the description" and 1024 this reads "the description is larger than 1024 bytes".
  std::string why = std::string(what) + " is larger than " + std::to_string(limit) + " bytes";
  return BadResponse(why.c_str());
}

CpError DeviceErrors::Unreachable(const char* why) {
  return Make(CP_E_UNREACHABLE, std::wstring(), why);
}
