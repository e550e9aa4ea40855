/*
 * Starts from the defaults and lets registry values replace them, walking the list in
 * ForEachBound.
 */
#include "components/controlpoint/ComponentLimits.h"

#include "components/controlpoint/ComponentKey.h"

namespace {

template <typename T>
void ReadLimit(const wchar_t* name, T* limit) {
  DWORD value = 0;
  // A stored 0 leaves the default in *limit.
  if (ComponentKey::ReadNumber(name, &value) && value > 0) *limit = static_cast<T>(value);
}

}  // namespace

ComponentLimits ComponentLimits::Read() {
  ComponentLimits limits;
  ForEachBound(limits,
               [](const wchar_t* name, auto& field, const char*) { ReadLimit(name, &field); });
  return limits;
}
