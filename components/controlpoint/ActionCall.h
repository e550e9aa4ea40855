// ActionCall: one SOAP action call in flight, started on the component thread and
// awaited by the calling thread, or handed to a callback on the component thread.
//
// The call is the component's own SOAP request (SoapRequest) to the service's control
// URL, sent on the finder's ActionSession as one DeviceRequest, so that every answer
// is bounded as a description is:
//   - the whole exchange ends at the time-out, however slowly the device sends
//     (CP_E_UNREACHABLE, timedOut set);
//   - an answer larger than the session's MaxAnswerBytes, counted as it is decoded,
//     fails as not understood (CP_E_BAD_RESPONSE) as soon as that is known;
//   - a redirect is followed only to a URL on the device's network;
//   - a 405 is asked again with M-POST (the HTTP extension framework of UPnP 1.0),
//     within the same time-out.
// Only the bodies of 200 and 500 answers are read (SoapAnswer says what they hold).
// Releasing the finder aborts the call (its operation group): it ends as not
// reachable. The outcome is delivered once, from the loop.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_

#include <libgupnp/gupnp.h>

#include <functional>
#include <future>
#include <memory>
#include <string>

#include "components/controlpoint/ActionSession.h"
#include "components/controlpoint/DeviceRequest.h"
#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/OperationGroup.h"
#include "components/controlpoint/SoapAnswer.h"

class ActionCall : public OperationGroup::Operation,
                   public std::enable_shared_from_this<ActionCall> {
 public:
  struct Outcome {
    CpError error;
    // The call ended at its time-out, the device silent or still sending.
    bool timedOut = false;
    // On success, the answer's out-arguments.
    SoapAnswer::Arguments arguments;
  };
  using Done = std::function<void(Outcome)>;

  // Sends the action `name` (no in-arguments) to `service` and returns the future of
  // its outcome. Component thread.
  static std::future<Outcome> Begin(std::shared_ptr<ActionSession> session,
                                    GObjectRef<GUPnPServiceInfo> service, std::string name,
                                    unsigned timeoutMilliseconds);
  // The same, the outcome handed to `done` on the component thread when the call ends.
  static void Begin(std::shared_ptr<ActionSession> session, GObjectRef<GUPnPServiceInfo> service,
                    std::string name, unsigned timeoutMilliseconds, Done done);

  ActionCall(std::shared_ptr<ActionSession> session, GObjectRef<GUPnPServiceInfo> service,
             std::string name, unsigned timeoutMilliseconds, Done done);
  virtual ~ActionCall() = default;
  ActionCall(const ActionCall&) = delete;
  ActionCall& operator=(const ActionCall&) = delete;

  void Abort() override;

 private:
  void Start();
  void Send(const char* method);
  void Answered(DeviceRequest::Answer answer);
  void Finish(Outcome outcome);
  // Ends the call with `error` from the loop, where every outcome is delivered.
  void FinishLater(const CpError& error);

  std::shared_ptr<ActionSession> session_;
  GObjectRef<GUPnPServiceInfo> service_;
  std::string name_;
  std::string serviceType_;
  gint64 deadline_ = 0;
  Done done_;
  // Keeps the call alive until its outcome is delivered.
  std::shared_ptr<ActionCall> self_;
  std::shared_ptr<DeviceRequest> request_;
  bool askedWithMPost_ = false;
  // Set once the outcome is decided without an answer (FinishLater).
  bool ending_ = false;
  CpError endingError_;
  bool finished_ = false;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_
