// ActionCall: one SOAP action call in flight, started on the component thread and
// awaited by the calling thread.
//
// The call goes out with gupnp_service_proxy_call_action_async and a GCancellable;
// a timer of the service's time-out cancels it, as does the release of the finder
// whose operation group it belongs to (Abort). The HTTP message GUPnP sends is captured
// (RequestCapture) so that the status of a failed answer is known. The outcome is delivered once,
// through the future of Result: on success a reference to the finished GUPnPServiceProxyAction,
// whose out-arguments can then be read; on failure the error per DeviceErrors.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_

#include <libgupnp/gupnp.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/OperationGroup.h"

class ActionCall : public OperationGroup::Operation,
                   public std::enable_shared_from_this<ActionCall> {
 public:
  struct Outcome {
    CpError error;
    // On success, one reference, to be dropped on the component thread with
    // gupnp_service_proxy_action_unref.
    GUPnPServiceProxyAction* action = nullptr;
    // Out-arguments already read on the component thread, by name (nullopt: the
    // answer has none), so that reading them costs the caller no round trip.
    std::map<std::string, std::optional<std::string>> arguments;
  };

  // Sends the action `name` (no in-arguments) to `proxy` and returns the future of
  // its outcome. Component thread; the call lives on that thread until it ends, and
  // releases its GLib objects there.
  static std::future<Outcome> Begin(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                                    GObjectRef<GUPnPServiceProxy> proxy, std::string name,
                                    unsigned timeoutMilliseconds);
  // The same, the outcome handed to `done` on the component thread when the call ends.
  using Done = std::function<void(Outcome)>;
  static void Begin(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                    GObjectRef<GUPnPServiceProxy> proxy, std::string name,
                    unsigned timeoutMilliseconds, Done done);

  ActionCall(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
             GObjectRef<GUPnPServiceProxy> proxy, std::string name, unsigned timeoutMilliseconds);
  virtual ~ActionCall() = default;
  ActionCall(const ActionCall&) = delete;
  ActionCall& operator=(const ActionCall&) = delete;

  void Abort() override;

 private:
  void Start();
  static void OnFinished(GObject* source, GAsyncResult* result, gpointer self);
  static gboolean OnTimeout(gpointer self);
  void Finish(GAsyncResult* result);
  CpError ReadError(GError* error) const;

  ComponentThread* thread_;
  std::shared_ptr<OperationGroup> group_;
  GObjectRef<GUPnPServiceProxy> proxy_;
  std::string name_;
  unsigned timeoutMilliseconds_;
  std::promise<Outcome> outcome_;
  Done done_;
  std::shared_ptr<ActionCall> self_;
  GUPnPServiceProxyAction* action_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  GSource* timer_ = nullptr;
  GObjectRef<SoupMessage> message_;
  bool timedOut_ = false;
  bool aborted_ = false;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ACTIONCALL_H_
