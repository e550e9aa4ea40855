// CpService: a service of a device (ICpService).
//
//   GetServiceType  the service type URN, e.g.
//                   "urn:schemas-upnp-org:service:ConnectionManager:1".
//   CallAction      invokes the action `name`; `in` must be VT_EMPTY (no
//                   in-arguments; E_INVALIDARG otherwise). The calling thread waits
//                   for the answer, at most the service's time-out. S_OK with an
//                   ICpActionResult; on failure one of the CP_E_* codes of
//                   UPnPCPLib.h with the calling thread's error object set (see
//                   DeviceErrors and ErrorObjects): CP_E_UPNP_FAULT (source text: the
//                   UPnP errorCode), CP_E_HTTP_STATUS (source text: the status),
//                   CP_E_BAD_RESPONSE, CP_E_UNREACHABLE (also on time-out).
//                   The control URL is checked first (DeviceUrl): one that is not
//                   a usable http URL fails with CP_E_BAD_RESPONSE, one off the
//                   network of the device's interface with CP_E_UNREACHABLE, and
//                   no request goes out.
//                   The answer is read as every answer of a device is (ActionCall:
//                   bounded in size and time, redirects only on the device's
//                   network).
//   SetTimeout      the time-out of this service's action calls in milliseconds
//                   (default 10000), from the call's start to its whole answer; the
//                   finder's prefetch takes it for its own calls from then on
//                   (ActionSession::CallTimeout). S_OK; E_INVALIDARG for a value below
//                   1.
//
// Any thread. The service keeps its GUPnP proxy and the component thread alive and
// may outlive the finder and its device; its calls then still work.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICE_H_

#include <libgupnp/gupnp.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "components/controlpoint/ActionCall.h"
#include "components/controlpoint/ActionSession.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"
#include "upnp/UPnPCPLib.h"

class ProtocolInfoPrefetch;

class CpService : public CpDispatchObject<ICpService> {
 public:
  static constexpr LONG DefaultTimeoutMilliseconds = 10000;

  // Created on the component thread, which reads the service type then; its calls go
  // through `actions` (its finder's). A service of a device the search found takes a
  // GetProtocolInfo answer `prefetch` has in hand (ProtocolInfoPrefetch).
  CpService(std::shared_ptr<ComponentThread> thread, std::shared_ptr<ActionSession> actions,
            GObjectRef<GUPnPServiceInfo> service,
            std::weak_ptr<ProtocolInfoPrefetch> prefetch = {});

  HRESULT STDMETHODCALLTYPE GetServiceType(BSTR* serviceType) override;
  HRESULT STDMETHODCALLTYPE CallAction(BSTR name, VARIANT in, ICpActionResult** result) override;
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) override;

 private:
  ~CpService() override;
  // Whether the action calls may go out: S_OK when the service's control URL is
  // usable on its device's context (DeviceUrl), else CP_E_BAD_RESPONSE (not a usable
  // http URL) or CP_E_UNREACHABLE (off the network). Component thread.
  CpError CheckControlUrl() const;
  // The call of `action`: the prefetched answer when there is one, else a call of its
  // own. Component thread.
  std::future<ActionCall::Outcome> BeginCall(const std::string& action, unsigned timeout);

  std::shared_ptr<ComponentThread> thread_;
  std::shared_ptr<ActionSession> actions_;
  GObjectRef<GUPnPServiceInfo> service_;
  const std::string serviceType_;
  const std::weak_ptr<ProtocolInfoPrefetch> prefetch_;
  std::atomic<LONG> timeoutMilliseconds_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICE_H_
