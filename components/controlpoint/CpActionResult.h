// CpActionResult: the result of a successful action call (ICpActionResult).
//
// GetOutArgument(name, value): `name` is a VT_BSTR holding an out-argument's name
// ("Source", "Sink" for GetProtocolInfo). S_OK with *value a VT_BSTR of the
// argument's text (an empty text for an empty argument), which the caller clears;
// CP_E_BAD_RESPONSE (and *value VT_EMPTY) when the answer has no such argument;
// E_INVALIDARG when `name` is not a VT_BSTR; E_POINTER for a null `value`.
//
// Any thread; the result keeps the finished action (and the component thread) alive,
// also beyond the finder's release.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_

#include <libgupnp/gupnp.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "upnp/UPnPCPLib.h"

class CpActionResult : public CpDispatchObject<ICpActionResult> {
 public:
  // Takes over one reference to the finished `action`; `arguments` are out-arguments
  // read from it already (ActionCall::Outcome), answered without the component thread.
  CpActionResult(std::shared_ptr<ComponentThread> thread, GUPnPServiceProxyAction* action,
                 std::map<std::string, std::optional<std::string>> arguments = {});

  // The text of the out-argument `name` of `action`; nullopt when the answer has none.
  // Component thread.
  static std::optional<std::string> ReadArgument(GUPnPServiceProxyAction* action,
                                                 const std::string& name);

  HRESULT STDMETHODCALLTYPE GetOutArgument(VARIANT name, VARIANT* value) override;

 private:
  ~CpActionResult() override;

  std::shared_ptr<ComponentThread> thread_;
  GUPnPServiceProxyAction* action_;
  const std::map<std::string, std::optional<std::string>> arguments_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_
