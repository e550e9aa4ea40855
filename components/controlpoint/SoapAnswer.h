// SoapAnswer: what a device's answer to a SOAP action call says, read from its HTTP
// status and body.
//
//   200  the body must be a SOAP envelope: an Envelope element holding an optional
//        Header and then Body, whose first element is the action's response. The
//        response's child elements are the out-arguments, each the text it holds (all
//        the text inside it, joined); the first of each name counts, and at most
//        MostArguments names are kept. Anything else is CP_E_BAD_RESPONSE.
//   500  the body must be a SOAP fault: the Body's first element holding
//        detail/UPnPError/errorCode gives CP_E_UPNP_FAULT with that code (read as
//        atoi reads it) and the errorDescription; a body that is no such fault gives
//        CP_E_HTTP_STATUS 500.
//   any other status: CP_E_HTTP_STATUS with it; the body is not looked at.
// Element names are compared without their namespace prefix, which devices choose
// freely. A body with errors (and no more than a thousand '&') is read again mended as
// descriptions are (DescriptionMend: a bare '&' is the character itself, content after
// the root is cut off); what is still malformed is read as far as libxml2 recovers it,
// up to a hundred errors; more, or a document type declaration, make the body not
// SOAP (SOAP has none, and it is what entity expansion needs). Nothing is ever loaded
// from the network or from a file. The body is read by libxml2's SAX parser, which
// builds no tree: only the texts taken are kept, and reading stops at the end of the
// response element.
//
// Plain function of its input; any thread. libxml2's complaints about the body go to
// the calling thread's structured error handler (on the component thread: QuietLog).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SOAPANSWER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SOAPANSWER_H_

#include <stddef.h>

#include <map>
#include <string>

#include "components/controlpoint/ErrorObjects.h"

class SoapAnswer {
 public:
  static constexpr size_t MostArguments = 64;

  using Arguments = std::map<std::string, std::string>;
  struct Outcome {
    // S_OK with the out-arguments, or the failure the answer tells.
    CpError error;
    Arguments arguments;
  };

  static Outcome Read(unsigned status, const std::string& body);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SOAPANSWER_H_
