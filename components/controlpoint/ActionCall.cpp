/*
 * Carries one SOAP action from its request to a single outcome. Start registers the call with the
 * session's operation group, and Send passes a message to DeviceRequest, whose answer comes back
 * through Answered. That leads to Finish, or once more through Send with the other method. Endings
 * decided without an answer take FinishLater, which reaches Finish from an idle source.
 */
#include "components/controlpoint/ActionCall.h"

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/SoapRequest.h"

namespace {

// The envelope namespace M-POST declares, and the prefix of its SOAPACTION header.
const char MPostMan[] = "\"http://schemas.xmlsoap.org/soap/envelope/\"; ns=01";
const char MPostAction[] = "01-SOAPACTION";
const char MPost[] = "M-POST";

}  // namespace

ActionCall::ActionCall(std::shared_ptr<ActionSession> session, GObjectRef<GUPnPServiceInfo> service,
                       std::string name, unsigned timeoutMilliseconds, Done done)
    : session_(std::move(session)),
      service_(std::move(service)),
      name_(std::move(name)),
      deadline_(g_get_monotonic_time() + static_cast<gint64>(timeoutMilliseconds) * 1000),
      done_(std::move(done)) {
  const char* type = gupnp_service_info_get_service_type(service_.Get());
  serviceType_ = type != nullptr ? type : "";
}

std::future<ActionCall::Outcome> ActionCall::Begin(std::shared_ptr<ActionSession> session,
                                                   GObjectRef<GUPnPServiceInfo> service,
                                                   std::string name, unsigned timeoutMilliseconds) {
  // Shared because std::function needs a copyable callable, and a promise can only be moved.
  auto outcome = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> future = outcome->get_future();
  Begin(std::move(session), std::move(service), std::move(name), timeoutMilliseconds,
        [outcome](Outcome result) { outcome->set_value(std::move(result)); });
  return future;
}

void ActionCall::Begin(std::shared_ptr<ActionSession> session, GObjectRef<GUPnPServiceInfo> service,
                       std::string name, unsigned timeoutMilliseconds, Done done) {
  auto call = std::make_shared<ActionCall>(std::move(session), std::move(service), std::move(name),
                                           timeoutMilliseconds, std::move(done));
  call->Start();
}

void ActionCall::Start() {
  session_->Operations()->Track(this);
  // Works only once a shared_ptr owns the call, so it cannot move into the constructor. The call
  // then owns itself until Finish empties this pointer.
  self_ = shared_from_this();
  if (!SoapRequest::Sendable(serviceType_, name_)) {
    FinishLater(DeviceErrors::BadResponse("the action cannot be asked of this service"));
    return;
  }
  Send(SOUP_METHOD_POST);
}

void ActionCall::Send(const char* method) {
  char* url = gupnp_service_info_get_control_url(service_.Get());
  DeviceRequest::Message message;
  message.method = method;
  message.url = url != nullptr ? url : "";
  g_free(url);
  const std::string action = SoapRequest::Action(serviceType_, name_);
  if (message.method == SOUP_METHOD_POST) {
    message.headers.emplace_back("SOAPACTION", action);
  } else {
    message.headers.emplace_back("MAN", MPostMan);
    message.headers.emplace_back(MPostAction, action);
  }
  message.contentType = SoapRequest::ContentType;
  message.body = SoapRequest::Body(serviceType_, name_);
  DeviceRequest::Bounds bounds;
  bounds.maxBodyBytes = session_->MaxAnswerBytes();
  bounds.deadline = deadline_;
  // SOAP sends its faults with status 500, so that body is needed to learn the error.
  bounds.readsBody = [](unsigned status) {
    return status == SOUP_STATUS_OK || status == SOUP_STATUS_INTERNAL_SERVER_ERROR;
  };
  // A weak reference keeps the call and its request from owning each other, and an answer that
  // outlives the call is dropped.
  std::weak_ptr<ActionCall> weak = weak_from_this();
  request_ = DeviceRequest::Start(
      session_->Session(), gupnp_service_info_get_context(service_.Get()), std::move(message),
      std::move(bounds), [weak](DeviceRequest::Answer answer) {
        if (std::shared_ptr<ActionCall> call = weak.lock()) call->Answered(std::move(answer));
      });
}

void ActionCall::Answered(DeviceRequest::Answer answer) {
  request_.reset();
  Outcome outcome;
  if (FAILED(answer.error.code)) {
    outcome.error = answer.error;
    outcome.timedOut = answer.timedOut;
  } else if (answer.status == SOUP_STATUS_METHOD_NOT_ALLOWED && !askedWithMPost_) {
    askedWithMPost_ = true;
    Send(MPost);
    return;
  } else {
    SoapAnswer::Outcome read = SoapAnswer::Read(answer.status, answer.body);
    outcome.error = read.error;
    outcome.arguments = std::move(read.arguments);
  }
  Finish(std::move(outcome));
}

void ActionCall::Abort() {
  // A second idle source must not be queued: the first would let the call go, leaving the other
  // with a dangling pointer.
  if (finished_ || ending_) return;
  if (request_) {
    request_->Cancel();
    request_.reset();
  }
  FinishLater(DeviceErrors::Unreachable("the finder was released"));
}

void ActionCall::FinishLater(const CpError& error) {
  ending_ = true;
  endingError_ = error;
  // The call stays alive (self_) until its outcome is delivered.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer self) -> gboolean {
        auto* call = static_cast<ActionCall*>(self);
        Outcome outcome;
        outcome.error = call->endingError_;
        call->Finish(std::move(outcome));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, g_main_context_get_thread_default());
  // The context holds its own reference to the attached source, so only the local one is given up.
  g_source_unref(source);
}

void ActionCall::Finish(Outcome outcome) {
  if (finished_) return;
  // Set before the callback runs, so an Abort made from inside it returns at once.
  finished_ = true;
  session_->Operations()->Untrack(this);
  // May be the last owner; holding it locally keeps the members valid until this function returns.
  std::shared_ptr<ActionCall> keep = std::move(self_);
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(outcome));
}
