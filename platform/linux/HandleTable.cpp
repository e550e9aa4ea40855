#include "platform/linux/HandleTable.h"

#include <new>
#include <utility>

namespace tevds_platform {

HandleTable& HandleTable::Instance() {
  static HandleTable* table = new HandleTable();
  return *table;
}

bool HandleTable::Sleep(std::unique_lock<std::mutex>* lock, bool bounded,
                        Clock::time_point deadline) {
  if (!bounded) {
    changed_.wait(*lock);
    return true;
  }
  return changed_.wait_until(*lock, deadline) == std::cv_status::no_timeout ||
         Clock::now() < deadline;
}

HANDLE HandleTable::Add(std::shared_ptr<KernelObject> object) {
  uintptr_t value;
  if (!freeHandles_.empty()) {
    value = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    // Steps of 4 as on Windows, where the low bits of a handle are never set.
    lastHandle_ += 4;
    value = lastHandle_;
  }
  objects_.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> HandleTable::Find(HANDLE handle) const {
  auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> HandleTable::Remove(HANDLE handle) {
  auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == objects_.end()) return nullptr;
  std::shared_ptr<KernelObject> object = std::move(it->second);
  objects_.erase(it);
  try {
    freeHandles_.push_back(reinterpret_cast<uintptr_t>(handle));
  } catch (const std::bad_alloc&) {
    // A value that cannot be remembered is simply never handed out again.
  }
  return object;
}

}  // namespace tevds_platform
