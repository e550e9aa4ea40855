/*
 * Reads the registry afresh at each call; a stored 0 is returned, not replaced by the default.
 */
#include "components/controlpoint/SearchIntervalSetting.h"

#include "components/controlpoint/ComponentKey.h"

unsigned SearchIntervalSetting::Read() {
  DWORD seconds = 0;
  if (!ComponentKey::ReadNumber(host_setup::SearchInterval, &seconds)) return DefaultSeconds;
  return static_cast<unsigned>(seconds);
}
