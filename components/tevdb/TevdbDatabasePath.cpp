#include "components/tevdb/TevdbDatabasePath.h"

#include <new>

#include "platform/HostSetupKeys.h"
#include "platform/RegistryText.h"
#include "platform/Utf8Text.h"

std::string TevdbDatabasePath::Read() {
  std::wstring text;
  bool outOfMemory = false;
  if (!ReadRegistryText(host_setup::DatabaseKey, host_setup::DatabasePath, &text, &outOfMemory)) {
    // A path that could not be read is no absent path: the default file may be
    // another program's database.
    if (outOfMemory) throw std::bad_alloc();
    return host_setup::DefaultDatabasePath;
  }
  return text.empty() ? std::string(host_setup::DefaultDatabasePath) : ToUtf8(text);
}
