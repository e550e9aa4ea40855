/*
 * Runs one asynchronous SOAP call from sending to a single delivered outcome. Begin builds the
 * call and starts it; a time-out or an abort only sets a flag and cancels, so success, failure and
 * cancellation all end in OnFinished and then Finish. Finish stops the timer, leaves the group,
 * reads the result, releases the GLib objects and only then delivers through the callback or the
 * promise.
 */
#include "components/controlpoint/ActionCall.h"

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/RequestCapture.h"

ActionCall::ActionCall(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                       GObjectRef<GUPnPServiceProxy> proxy, std::string name,
                       unsigned timeoutMilliseconds)
    : thread_(thread),
      group_(std::move(group)),
      proxy_(std::move(proxy)),
      name_(std::move(name)),
      timeoutMilliseconds_(timeoutMilliseconds) {}

std::future<ActionCall::Outcome> ActionCall::Begin(ComponentThread* thread,
                                                   std::shared_ptr<OperationGroup> group,
                                                   GObjectRef<GUPnPServiceProxy> proxy,
                                                   std::string name, unsigned timeoutMilliseconds) {
  auto call = std::make_shared<ActionCall>(thread, std::move(group), std::move(proxy),
                                           std::move(name), timeoutMilliseconds);
  // Taken before Start, because the local pointer and self_ are what keep the call, and so its
  // promise, alive.
  std::future<Outcome> outcome = call->outcome_.get_future();
  call->Start();
  return outcome;
}

void ActionCall::Begin(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                       GObjectRef<GUPnPServiceProxy> proxy, std::string name,
                       unsigned timeoutMilliseconds, Done done) {
  auto call = std::make_shared<ActionCall>(thread, std::move(group), std::move(proxy),
                                           std::move(name), timeoutMilliseconds);
  call->done_ = std::move(done);
  call->Start();
}

void ActionCall::Start() {
  group_->Track(this);
  // The call keeps itself alive until its callback has run.
  self_ = shared_from_this();
  cancellable_ = g_cancellable_new();
  action_ = gupnp_service_proxy_action_new(name_.c_str(), nullptr);
  timer_ = g_timeout_source_new(timeoutMilliseconds_);
  g_source_set_callback(timer_, &ActionCall::OnTimeout, this, nullptr);
  // Attached to the component thread's context, so OnTimeout is dispatched there.
  g_source_attach(timer_, thread_->Context());
  RequestCapture capture(&message_);
  gupnp_service_proxy_call_action_async(proxy_.Get(), action_, cancellable_,
                                        &ActionCall::OnFinished, this);
}

void ActionCall::Abort() {
  aborted_ = true;
  g_cancellable_cancel(cancellable_);
}

gboolean ActionCall::OnTimeout(gpointer self) {
  auto* call = static_cast<ActionCall*>(self);
  call->timedOut_ = true;
  // Cancelling does not end the call here; OnFinished still runs, and the flag tells ReadError
  // why.
  g_cancellable_cancel(call->cancellable_);
  return G_SOURCE_REMOVE;
}

void ActionCall::OnFinished(GObject*, GAsyncResult* result, gpointer self) {
  // Moving self_ into a local breaks the self-reference, yet keeps the object alive until Finish
  // returns.
  std::shared_ptr<ActionCall> call = std::move(static_cast<ActionCall*>(self)->self_);
  call->Finish(result);
}

void ActionCall::Finish(GAsyncResult* result) {
  // After a time-out the source is already destroyed, but the reference from its creation remains
  // to be dropped.
  g_source_destroy(timer_);
  g_source_unref(timer_);
  timer_ = nullptr;
  group_->Untrack(this);
  group_.reset();

  GError* error = nullptr;
  GUPnPServiceProxyAction* done =
      gupnp_service_proxy_call_action_finish(proxy_.Get(), result, &error);
  if (done != nullptr && error == nullptr) {
    // Asking for no arguments still checks that the answer is a valid SOAP response.
    GList* none = nullptr;
    gupnp_service_proxy_action_get_result_list(done, nullptr, nullptr, &none, &error);
  }
  Outcome outcome;
  if (error != nullptr) {
    outcome.error = ReadError(error);
    g_error_free(error);
  } else if (done == nullptr) {
    outcome.error = DeviceErrors::BadResponse("the call gave no result");
  } else {
    // The outcome needs its own reference, since the one held in action_ is dropped just below.
    outcome.action = gupnp_service_proxy_action_ref(done);
  }
  gupnp_service_proxy_action_unref(action_);
  action_ = nullptr;
  g_clear_object(&cancellable_);
  message_.Reset();
  proxy_.Reset();
  if (done_) {
    Done done = std::move(done_);
    done(outcome);
  } else {
    outcome_.set_value(outcome);
  }
}

CpError ActionCall::ReadError(GError* error) const {
  // Both flags come before the GLib error, which for either would only report a cancellation; if
  // both are set, the time-out wins.
  if (timedOut_) return DeviceErrors::Unreachable("the device did not answer in time");
  if (aborted_) return DeviceErrors::Unreachable("the finder was released");
  // Finish resets message_ only after this read; without a captured message the status is 0.
  unsigned status = message_ ? soup_message_get_status(message_.Get()) : 0;
  return DeviceErrors::ForAction(error, status);
}
