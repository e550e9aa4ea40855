// DeviceErrors: turns the ways a request to a device fails into the component's
// error codes (UPnPCPLib.h) with the detail for the error object (ErrorObjects).
//
//   CP_E_UPNP_FAULT    the device answered with a SOAP fault; source text: its UPnP
//                      errorCode.
//   CP_E_HTTP_STATUS   the device answered with an HTTP status other than 2xx and no
//                      valid SOAP fault; source text: the status number.
//   CP_E_BAD_RESPONSE  the answer came with a success status but is not valid SOAP or
//                      XML, is larger than the component takes, or it is not HTTP at
//                      all.
//   CP_E_UNREACHABLE   the request got no answer: refused, no route, cut off,
//                      timed out, or abandoned because the finder went away.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_

#include <glib.h>

#include "components/controlpoint/ErrorObjects.h"

class DeviceErrors {
 public:
  // A SOAP fault with the UPnP errorCode `code` and its errorDescription.
  static CpError UpnpFault(int code, const char* description);
  // A failed transport (no HTTP answer, or a body cut short): CP_E_BAD_RESPONSE for an
  // answer that is not HTTP or a body that does not decode, CP_E_UNREACHABLE otherwise.
  static CpError ForTransport(const GError* error);
  // An HTTP answer with a status other than 2xx.
  static CpError HttpStatus(unsigned status);
  // A response that cannot be understood.
  static CpError BadResponse(const char* why);
  // A body (`what`: "the description") larger than `limit` bytes.
  static CpError TooLarge(const char* what, size_t limit);
  // A request that got no answer.
  static CpError Unreachable(const char* why);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_
