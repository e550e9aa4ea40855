// DeviceErrors: turns the ways a request to a device fails into the component's
// error codes (UPnPCPLib.h) with the detail for the error object (ErrorObjects).
//
//   CP_E_UPNP_FAULT    the device answered with a SOAP fault (GUPNP_CONTROL_ERROR);
//                      source text: its UPnP errorCode.
//   CP_E_HTTP_STATUS   the device answered with an HTTP status other than 2xx and no
//                      valid SOAP fault; source text: the status number.
//   CP_E_BAD_RESPONSE  the answer came with a success status but is not valid SOAP or
//                      XML, or it is not HTTP at all.
//   CP_E_UNREACHABLE   the request got no answer: refused, no route, cut off,
//                      timed out, or abandoned because the finder went away.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_

#include <glib.h>

#include "components/controlpoint/ErrorObjects.h"

class DeviceErrors {
 public:
  // The outcome of a failed action call: `error` as the call reported it and
  // `httpStatus` the status of its HTTP answer (0 when none arrived).
  static CpError ForAction(const GError* error, unsigned httpStatus);
  // A failed transport (no HTTP answer): CP_E_BAD_RESPONSE for an answer that is
  // not HTTP, CP_E_UNREACHABLE otherwise.
  static CpError ForTransport(const GError* error);
  // An HTTP answer with a status other than 2xx.
  static CpError HttpStatus(unsigned status);
  // A response that cannot be understood.
  static CpError BadResponse(const char* why);
  // A request that got no answer.
  static CpError Unreachable(const char* why);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEERRORS_H_
