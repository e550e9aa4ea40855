/*
 * Checks a header and stores it in a list shared with the finder, and for the SSDP set also has
 * the contexts take up the change.
 */
#include "components/controlpoint/CpHeaderSet.h"

#include <string>

#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

namespace {

// wcslen stops at the first NUL while SysStringLen gives the stored length: "ab", NUL, "c" gives 2
// against 4.
bool HasEmbeddedNul(BSTR text) { return text != nullptr && wcslen(text) != SysStringLen(text); }

}  // namespace

CpHeaderSet::CpHeaderSet(std::shared_ptr<HeaderList> headers)
    : CpDispatchObject(IID_ICpHeaderSet), headers_(std::move(headers)) {}

CpHeaderSet::CpHeaderSet(std::shared_ptr<HeaderList> headers,
                         std::shared_ptr<ComponentThread> thread,
                         std::weak_ptr<CpContexts> contexts)
    : CpDispatchObject(IID_ICpHeaderSet),
      headers_(std::move(headers)),
      thread_(std::move(thread)),
      contexts_(std::move(contexts)) {}

HRESULT CpHeaderSet::SetHeader(BSTR name, BSTR value) {
  if (HasEmbeddedNul(name) || HasEmbeddedNul(value)) return E_INVALIDARG;
  return GuardComCall([&]() -> HRESULT {
    std::string utf8Name = ToUtf8(name);
    std::string utf8Value = ToUtf8(value);
    // Both texts are checked before the list is touched, so a refused call changes nothing.
    if (!HeaderList::IsValidName(utf8Name) || !HeaderList::IsValidValue(utf8Value)) {
      return E_INVALIDARG;
    }
    headers_->Set(utf8Name, utf8Value);
    if (thread_) {
      std::weak_ptr<CpContexts> contexts = contexts_;
      thread_->Run([&contexts] {
        // The set may outlive the finder: lock then yields null and only the list changes.
        // Otherwise it keeps the contexts alive during the call.
        if (std::shared_ptr<CpContexts> live = contexts.lock()) live->ApplySsdpHeaders();
      });
    }
    return S_OK;
  });
}
