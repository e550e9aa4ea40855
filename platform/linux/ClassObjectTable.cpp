#include "platform/linux/ClassObjectTable.h"

#include <utility>

namespace tevds_platform {

ClassObjectTable& ClassObjectTable::Instance() {
  static ClassObjectTable* table = new ClassObjectTable();
  return *table;
}

DWORD ClassObjectTable::Register(REFCLSID clsid, IUnknown* object) {
  ComPtr<IUnknown> reference(object);
  std::lock_guard<std::mutex> lock(mutex_);
  const DWORD cookie = nextCookie_++;
  if (nextCookie_ == 0) nextCookie_ = 1;
  registrations_.push_back({cookie, clsid, std::move(reference)});
  return cookie;
}

bool ClassObjectTable::Revoke(DWORD cookie) {
  ComPtr<IUnknown> released;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->cookie != cookie) continue;
    // Released by `released` after the lock is dropped.
    released = std::move(it->object);
    registrations_.erase(it);
    return true;
  }
  return false;
}

ComPtr<IUnknown> ClassObjectTable::Find(REFCLSID clsid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
    if (it->clsid == clsid) return it->object;
  }
  return ComPtr<IUnknown>();
}

}  // namespace tevds_platform
