// CpActionResult: the result of a successful action call (ICpActionResult).
//
// GetOutArgument(name, value): `name` is a VT_BSTR holding an out-argument's name
// ("Source", "Sink" for GetProtocolInfo). S_OK with *value a VT_BSTR of the
// argument's text (an empty text for an empty argument), which the caller clears;
// CP_E_BAD_RESPONSE (and *value VT_EMPTY) when the answer has no such argument;
// E_INVALIDARG when `name` is not a VT_BSTR; E_POINTER for a null `value`.
//
// Any thread: the result holds the answer's arguments, read when the answer came. An
// argument asked for that the answer lacks is told to the component's log (QuietLog),
// from the component thread, without waiting for it.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_

#include <memory>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/SoapAnswer.h"
#include "upnp/UPnPCPLib.h"

class CpActionResult : public CpDispatchObject<ICpActionResult> {
 public:
  CpActionResult(std::shared_ptr<ComponentThread> thread, SoapAnswer::Arguments arguments);

  HRESULT STDMETHODCALLTYPE GetOutArgument(VARIANT name, VARIANT* value) override;

 private:
  ~CpActionResult() override = default;

  std::shared_ptr<ComponentThread> thread_;
  const SoapAnswer::Arguments arguments_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPACTIONRESULT_H_
