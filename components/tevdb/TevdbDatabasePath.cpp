#include "components/tevdb/TevdbDatabasePath.h"

#include "components/tevdb/TevdbText.h"
#include "platform/HostSetupKeys.h"
#include "platform/RegistryText.h"

std::string TevdbDatabasePath::Read() {
  std::wstring text;
  std::string path;
  if (!ReadRegistryText(host_setup::kDatabaseKey, host_setup::kDatabasePath, &text) ||
      text.empty() || !TevdbText::ToUtf8(text.c_str(), &path) || path.empty()) {
    return host_setup::kDefaultDatabasePath;
  }
  return path;
}
