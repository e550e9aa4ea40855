#include "components/controlpoint/CpActionResult.h"

#include <string>

#include "components/controlpoint/UntilMemorySuffices.h"
#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

CpActionResult::CpActionResult(std::shared_ptr<ComponentThread> thread,
                               GUPnPServiceProxyAction* action,
                               std::map<std::string, std::optional<std::string>> arguments)
    : CpDispatchObject(IID_ICpActionResult),
      thread_(std::move(thread)),
      action_(action),
      arguments_(std::move(arguments)) {}

std::optional<std::string> CpActionResult::ReadArgument(GUPnPServiceProxyAction* action,
                                                        const std::string& name) {
  GList names = {const_cast<char*>(name.c_str()), nullptr, nullptr};
  GList types = {GSIZE_TO_POINTER(G_TYPE_STRING), nullptr, nullptr};
  GList* values = nullptr;
  GError* error = nullptr;
  if (!gupnp_service_proxy_action_get_result_list(action, &names, &types, &values, &error)) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (values != nullptr) {
    auto* value = static_cast<GValue*>(values->data);
    // GUPnP leaves the value unset (a null string) when the argument is missing; an
    // empty element gives an empty string.
    const char* content = g_value_get_string(value);
    if (content != nullptr) text = content;
  }
  for (GList* item = values; item != nullptr; item = item->next) {
    g_value_unset(static_cast<GValue*>(item->data));
    g_free(item->data);
  }
  g_list_free(values);
  return text;
}

CpActionResult::~CpActionResult() {
  GUPnPServiceProxyAction* action = action_;
  UntilMemorySuffices([this, action] {
    thread_->RunLater([action] { gupnp_service_proxy_action_unref(action); });
  });
}

HRESULT CpActionResult::GetOutArgument(VARIANT name, VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  if (name.vt != VT_BSTR) return E_INVALIDARG;
  return GuardComCall([&]() -> HRESULT {
    std::string argument = ToUtf8(name.bstrVal);
    auto known = arguments_.find(argument);
    std::optional<std::string> text =
        known != arguments_.end() ? known->second
                                  : thread_->Run([&] { return ReadArgument(action_, argument); });
    if (!text) return CP_E_BAD_RESPONSE;
    BSTR copy = Utf8ToBstr(text->c_str());
    if (copy == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = copy;
    return S_OK;
  });
}
