/*
 * Looks up out-arguments by their UTF-8 name in the answer's stored arguments, on whichever thread
 * calls, and hands back a new BSTR that the caller owns.
 */
#include "components/controlpoint/CpActionResult.h"

#include <string>

#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

CpActionResult::CpActionResult(std::shared_ptr<ComponentThread> thread,
                               SoapAnswer::Arguments arguments)
    : CpDispatchObject(IID_ICpActionResult),
      thread_(std::move(thread)),
      arguments_(std::move(arguments)) {}

HRESULT CpActionResult::GetOutArgument(VARIANT name, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // Emptied before the checks that can fail, so every later error return leaves VT_EMPTY and the
  // caller can clear the value regardless.
  VariantInit(value);
  if (name.vt != VT_BSTR) return E_INVALIDARG;
  return GuardComCall([&]() -> HRESULT {
    const std::string argument = ToUtf8(name.bstrVal);
    auto known = arguments_.find(argument);
    if (known == arguments_.end()) {
      // The job holds its own copy of the name, because it may run after this call has returned.
      thread_->RunLater(
          [argument] { g_message("the answer has no out-argument \"%s\"", argument.c_str()); });
      return CP_E_BAD_RESPONSE;
    }
    BSTR copy = Utf8ToBstr(known->second.c_str());
    if (copy == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
  });
}
