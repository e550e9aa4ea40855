/*
 * Maps integer handles to shared, immutable key snapshots under one mutex. Lookups hand out shared
 * ownership, so a snapshot outlives the removal of its handle while a reader holds it.
 */
#include "platform/linux/RegistryKeyTable.h"

#include <utility>

namespace tevds_platform {

RegistryKeyTable& RegistryKeyTable::Instance() {
  static RegistryKeyTable* table = new RegistryKeyTable();
  return *table;
}

HKEY RegistryKeyTable::Add(std::shared_ptr<const OpenedKey> key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Steps of 4 from 4: far below the predefined keys such as HKEY_LOCAL_MACHINE.
  lastKey_ += 4;
  keys_.emplace(lastKey_, std::move(key));
  return reinterpret_cast<HKEY>(lastKey_);
}

std::shared_ptr<const OpenedKey> RegistryKeyTable::Find(HKEY key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keys_.find(reinterpret_cast<uintptr_t>(key));
  return it == keys_.end() ? nullptr : it->second;
}

bool RegistryKeyTable::Remove(HKEY key) {
  // Declared before the lock, hence destroyed after it: a last reference frees its values with the
  // mutex already released.
  std::shared_ptr<const OpenedKey> removed;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keys_.find(reinterpret_cast<uintptr_t>(key));
  if (it == keys_.end()) return false;
  removed = std::move(it->second);
  keys_.erase(it);
  return true;
}

}  // namespace tevds_platform
