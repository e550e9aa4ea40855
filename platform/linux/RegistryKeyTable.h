// RegistryKeyTable: the process-wide table of keys opened by RegOpenKeyExW. Each
// entry is a snapshot of one key's values taken when it was opened.
//
// Thread safe. Key handles are never reused, so a closed key stays invalid.
#ifndef TEVDS_PLATFORM_LINUX_REGISTRYKEYTABLE_H_
#define TEVDS_PLATFORM_LINUX_REGISTRYKEYTABLE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/Platform.h"
#include "platform/linux/RegFileParser.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

struct OpenedKey {
  // Upper-cased path below HKEY_LOCAL_MACHINE.
  std::wstring path;
  RegistryValues values;
};

class RegistryKeyTable {
 public:
  // The table of the process; never destroyed.
  static RegistryKeyTable& Instance();

  RegistryKeyTable(const RegistryKeyTable&) = delete;
  RegistryKeyTable& operator=(const RegistryKeyTable&) = delete;

  HKEY Add(std::shared_ptr<const OpenedKey> key);
  // Empty for a key that is not open.
  std::shared_ptr<const OpenedKey> Find(HKEY key);
  // False for a key that is not open.
  bool Remove(HKEY key);

 private:
  RegistryKeyTable() = default;

  std::mutex mutex_;
  uintptr_t lastKey_ = 0;
  std::unordered_map<uintptr_t, std::shared_ptr<const OpenedKey>> keys_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_REGISTRYKEYTABLE_H_
