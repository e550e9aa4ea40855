// MadeUpByebye: an ssdp:byebye that the component hands GSSDP itself, so that GSSDP
// and the control point on a context forget a resource exactly as at the device's
// own byebye (and take the device as new when it is heard again).
//
// The message goes to every handler of the context's "message-received", the
// search's own first: the caller marks it as its own while Hand runs, so that the
// search looks away. GSSDP ignores a byebye of a USN it does not hold. Component
// thread only, never from inside GSSDP's handling of a message.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_MADEUPBYEBYE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_MADEUPBYEBYE_H_

#include <libgupnp/gupnp.h>

#include <string>

class MadeUpByebye {
 public:
  // Hands GSSDP on `context` a byebye of `usn` for the search target `target`.
  static void Hand(GUPnPContext* context, const std::string& target, const std::string& usn);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_MADEUPBYEBYE_H_
