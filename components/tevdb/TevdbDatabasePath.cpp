/*
 * Reads the setting afresh on each call, so a changed value counts from the next Read.
 */
#include "components/tevdb/TevdbDatabasePath.h"

#include "platform/HostSetupKeys.h"
#include "platform/RegistryText.h"
#include "platform/Utf8Text.h"

std::string TevdbDatabasePath::Read() {
  std::wstring text;
  if (!ReadRegistryText(host_setup::DatabaseKey, host_setup::DatabasePath, &text) || text.empty()) {
    return host_setup::DefaultDatabasePath;
  }
  return ToUtf8(text);
}
