/*
 * Runs an action on a device's service for a caller on another thread. The caller's thread checks
 * arguments, then has the component thread check the control URL and start the call; that yields a
 * future, and the caller waits on it. A refusal or failed outcome becomes the calling thread's
 * error object plus the returned code, a good one a result object holding the answer's arguments.
 * The time-out is the one setting that changes after construction, and it is atomic because
 * callers and calls may touch it at once.
 */
#include "components/controlpoint/CpService.h"

#include <new>
#include <string>

#include "components/controlpoint/ActionCall.h"
#include "components/controlpoint/CpActionResult.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"
#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

namespace {

std::string TypeOf(GUPnPServiceInfo* service) {
  const char* type = gupnp_service_info_get_service_type(service);
  return type != nullptr ? type : "";
}

}  // namespace

// `serviceType_` is read from `service_` after the move, so `service_` must stay declared before
// it in the class.
CpService::CpService(std::shared_ptr<ComponentThread> thread,
                     std::shared_ptr<ActionSession> actions, GObjectRef<GUPnPServiceInfo> service,
                     std::weak_ptr<ProtocolInfoPrefetch> prefetch)
    : CpDispatchObject(IID_ICpService),
      thread_(std::move(thread)),
      actions_(std::move(actions)),
      service_(std::move(service)),
      serviceType_(TypeOf(service_.Get())),
      prefetch_(std::move(prefetch)),
      timeoutMilliseconds_(DefaultTimeoutMilliseconds) {}

// The last reference can be dropped on any thread, so the proxy is handed to the component thread
// instead of being unreferenced here.
CpService::~CpService() { thread_->Release(std::move(service_)); }

HRESULT CpService::GetServiceType(BSTR* serviceType) {
  if (serviceType == nullptr) return E_POINTER;
  *serviceType = nullptr;
  return Utf8ToBstrOut(serviceType_.c_str(), serviceType);
}

HRESULT CpService::CallAction(BSTR name, VARIANT in, ICpActionResult** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (name == nullptr || *name == 0 || in.vt != VT_EMPTY) return E_INVALIDARG;
  return GuardComCall([&]() -> HRESULT {
    std::string action = ToUtf8(name);
    // Read once per call: a later SetTimeout does not alter a call already begun.
    unsigned timeout = static_cast<unsigned>(timeoutMilliseconds_.load());
    CpError refusal;
    std::future<ActionCall::Outcome> pending =
        thread_->Run([this, &action, timeout, &refusal]() -> std::future<ActionCall::Outcome> {
          if (!GUPNP_IS_SERVICE_PROXY(service_.Get())) return {};
          refusal = CheckControlUrl();
          if (FAILED(refusal.code)) return {};
          return BeginCall(action, timeout);
        });
    // Tested before `pending`, because a refusal also leaves the future empty and would otherwise
    // end as E_UNEXPECTED without an error object.
    if (FAILED(refusal.code)) {
      ErrorObjects::SetForCurrentThread(refusal, IID_ICpService);
      return refusal.code;
    }
    if (!pending.valid()) return E_UNEXPECTED;
    ActionCall::Outcome outcome = thread_->Await(pending);
    if (FAILED(outcome.error.code)) {
      ErrorObjects::SetForCurrentThread(outcome.error, IID_ICpService);
      return outcome.error.code;
    }
    *result = new (std::nothrow) CpActionResult(thread_, std::move(outcome.arguments));
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

std::future<ActionCall::Outcome> CpService::BeginCall(const std::string& action, unsigned timeout) {
  std::shared_ptr<ProtocolInfoPrefetch> prefetch = prefetch_.lock();
  if (prefetch && action == ProtocolInfoPrefetch::Action) {
    char* url = gupnp_service_info_get_control_url(service_.Get());
    const std::string controlUrl = url != nullptr ? url : "";
    g_free(url);
    // Shared with the callback, which may run after this function has returned. If Take declines,
    // promise and future are dropped and an ordinary call starts below.
    auto answer = std::make_shared<std::promise<ActionCall::Outcome>>();
    std::future<ActionCall::Outcome> future = answer->get_future();
    if (prefetch->Take(controlUrl, timeout, [answer](ActionCall::Outcome outcome) {
          answer->set_value(std::move(outcome));
        })) {
      return future;
    }
  }
  return ActionCall::Begin(actions_, service_, action, timeout);
}

CpError CpService::CheckControlUrl() const {
  char* url = gupnp_service_info_get_control_url(service_.Get());
  const std::string text = url != nullptr ? url : "";
  g_free(url);
  switch (DeviceUrl::Check(text, gupnp_service_info_get_context(service_.Get()))) {
    case DeviceUrl::Verdict::Usable:
      return CpError();
    case DeviceUrl::Verdict::Malformed:
      return DeviceErrors::BadResponse("the service's control URL is not a usable http URL");
    case DeviceUrl::Verdict::OffNetwork:
      break;
  }
  return DeviceErrors::Unreachable("the service's control URL is off the network");
}

HRESULT CpService::SetTimeout(LONG milliseconds) {
  // Rejecting values below 1 also keeps the cast below from wrapping: -1 would become 4294967295.
  if (milliseconds < 1) return E_INVALIDARG;
  timeoutMilliseconds_ = milliseconds;
  actions_->NoteServiceTimeout(static_cast<unsigned>(milliseconds));
  return S_OK;
}
