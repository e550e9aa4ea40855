/*
 * Keeps registrations in a vector guarded by one mutex and searches it in order by class,
 * apartment and overlapping context bits. Register refuses what that search already finds, and
 * Find hands out its result. Removal moves the reference out before erasing, so that the table's
 * Release runs unlocked.
 */
#include "platform/linux/ClassObjectTable.h"

#include <utility>

namespace tevds_platform {

ClassObjectTable& ClassObjectTable::Instance() {
  static ClassObjectTable* table = new ClassObjectTable();
  return *table;
}

DWORD ClassObjectTable::Register(REFCLSID clsid, IUnknown* object, DWORD context, DWORD apartment) {
  // Declared before the lock, so that on a refusal this reference is dropped only after the mutex
  // is free.
  ComPtr<IUnknown> reference(object);
  std::lock_guard<std::mutex> lock(mutex_);
  if (Registered(clsid, context, apartment) != nullptr) return 0;
  const DWORD cookie = nextCookie_++;
  // After 4294967295 the counter wraps to 0, which means refusal to the caller, so it restarts at
  // 1.
  if (nextCookie_ == 0) nextCookie_ = 1;
  registrations_.push_back({cookie, clsid, context, apartment, std::move(reference)});
  return cookie;
}

ClassObjectTable::RevokeResult ClassObjectTable::Revoke(DWORD cookie, DWORD apartment) {
  ComPtr<IUnknown> released;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->cookie != cookie) continue;
    if (it->apartment != apartment) return RevokeResult::OtherApartment;
    // Released by `released` after the lock is dropped.
    released = std::move(it->object);
    registrations_.erase(it);
    return RevokeResult::Revoked;
  }
  return RevokeResult::UnknownCookie;
}

void ClassObjectTable::RevokeApartment(DWORD apartment) {
  std::vector<Registration> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = registrations_.begin(); it != registrations_.end();) {
      if (it->apartment == apartment) {
        ended.push_back(std::move(*it));
        it = registrations_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // `ended` releases the objects here, outside the lock.
}

ComPtr<IUnknown> ClassObjectTable::Find(REFCLSID clsid, DWORD context, DWORD apartment) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Registration* found = Registered(clsid, context, apartment);
  // The copy takes its reference under the lock, so a concurrent Revoke cannot free the object
  // first.
  return found != nullptr ? found->object : ComPtr<IUnknown>();
}

const ClassObjectTable::Registration* ClassObjectTable::Registered(REFCLSID clsid, DWORD context,
                                                                   DWORD apartment) const {
  for (const Registration& registration : registrations_) {
    // Contexts 1 and 5 share a bit and clash; 1 and 4 can coexist, and a search with 5 then
    // returns the earlier registration.
    if (registration.clsid == clsid && registration.apartment == apartment &&
        (registration.context & context) != 0) {
      return &registration;
    }
  }
  return nullptr;
}

}  // namespace tevds_platform
