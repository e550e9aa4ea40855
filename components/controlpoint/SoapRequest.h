// SoapRequest: the request of a SOAP action call without in-arguments, as UPnP control
// points send it: the envelope, its content type and the SOAPACTION header.
//
// The service type comes from a device's description and the action name from the
// caller; a request they could not stand in (a header broken by a control character
// or a quote, an element name that is no name) is never sent (Sendable). Plain
// functions; any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SOAPREQUEST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SOAPREQUEST_H_

#include <string>

class SoapRequest {
 public:
  static constexpr const char* ContentType = "text/xml; charset=\"utf-8\"";

  // Whether a request for `serviceType`'s `action` can be made: the service type is
  // printable ASCII without a quote, the action a name of letters, digits, '_', '-'
  // and '.' that begins with a letter or '_'.
  static bool Sendable(const std::string& serviceType, const std::string& action);
  // The envelope asking `serviceType`'s action `action`.
  static std::string Body(const std::string& serviceType, const std::string& action);
  // The SOAPACTION header's value: "serviceType#action", quotes included.
  static std::string Action(const std::string& serviceType, const std::string& action);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SOAPREQUEST_H_
