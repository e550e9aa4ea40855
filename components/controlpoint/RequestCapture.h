// RequestCapture: tells an action call which HTTP message GUPnP sends for it.
//
// GUPnP does not hand out the SoupMessage of an action call, yet the HTTP status of
// a failed call is on that message only. GUPnP queues the message on the context's
// session synchronously inside gupnp_service_proxy_call_action_async, and every
// session of the component reports queued messages to Offer (see CpContexts). So an
// action call opens a RequestCapture around its call_action_async, and the first
// message queued meanwhile on that thread is its own.
//
// When a device answers 405, GUPnP retries later with M-POST on a new message; the
// status kept is then that of the first answer.
//
// Component thread only; captures do not nest.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_REQUESTCAPTURE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_REQUESTCAPTURE_H_

#include <libsoup/soup.h>

#include "components/controlpoint/GObjectRef.h"

class RequestCapture {
 public:
  // Until destroyed, the first message offered on this thread goes to *slot.
  explicit RequestCapture(GObjectRef<SoupMessage>* slot);
  ~RequestCapture();
  RequestCapture(const RequestCapture&) = delete;
  RequestCapture& operator=(const RequestCapture&) = delete;

  // Called for every message queued on a session of the component.
  static void Offer(SoupMessage* message);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_REQUESTCAPTURE_H_
