/*
 * Tracks COM apartment membership in two places: a thread-local record counts the calling thread's
 * own joins, and a mutex-guarded member count decides when the shared MTA begins and ends. Threads
 * and usages feed that same count, so either kind keeps the MTA's id alive. The id of an apartment
 * that ends goes to ClassObjectTable once the mutex is dropped.
 */
#include "platform/linux/Apartments.h"

#include "platform/linux/ClassObjectTable.h"

namespace tevds_platform {

namespace {

// The calling thread's explicit apartment: how many CoInitializeEx calls are still
// to be undone, in which model, and the id of its STA.
struct ThreadApartment {
  int initializations = 0;
  bool multithreaded = false;
  DWORD staId = 0;
};
thread_local ThreadApartment thread;

}  // namespace

Apartments& Apartments::Instance() {
  static Apartments* apartments = new Apartments();
  return *apartments;
}

DWORD Apartments::NewId() {
  if (++lastId_ == 0) ++lastId_;
  return lastId_;
}

HRESULT Apartments::Join(bool multithreaded) {
  // A repeated join needs no lock, since the record belongs to this thread; S_FALSE still counts
  // and needs its own Leave.
  if (thread.initializations > 0) {
    if (thread.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++thread.initializations;
    return S_FALSE;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (multithreaded) {
    AddMtaMember();
  } else {
    thread.staId = NewId();
  }
  thread.multithreaded = multithreaded;
  thread.initializations = 1;
  return S_OK;
}

void Apartments::Leave() {
  if (thread.initializations == 0 || --thread.initializations > 0) return;
  DWORD ended = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended = thread.multithreaded ? RemoveMtaMember() : thread.staId;
  }
  thread.staId = 0;
  // Called without mutex_, which is not recursive: a class object released here may call back into
  // Join or Current.
  if (ended != 0) ClassObjectTable::Instance().RevokeApartment(ended);
}

DWORD Apartments::Current() {
  if (thread.initializations > 0 && !thread.multithreaded) return thread.staId;
  std::lock_guard<std::mutex> lock(mutex_);
  return mtaId_;
}

uintptr_t Apartments::IncrementMtaUsage() {
  std::lock_guard<std::mutex> lock(mutex_);
  AddMtaMember();
  if (++lastUsage_ == 0) ++lastUsage_;
  usages_.insert(lastUsage_);
  return lastUsage_;
}

bool Apartments::DecrementMtaUsage(uintptr_t usage) {
  DWORD ended = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (usages_.erase(usage) == 0) return false;
    ended = RemoveMtaMember();
  }
  if (ended != 0) ClassObjectTable::Instance().RevokeApartment(ended);
  return true;
}

void Apartments::AddMtaMember() {
  if (mtaMembers_++ == 0) mtaId_ = NewId();
}

DWORD Apartments::RemoveMtaMember() {
  // With one thread and one usage the count is 2: the first removal returns 0, the second the id
  // to revoke.
  if (--mtaMembers_ > 0) return 0;
  const DWORD ended = mtaId_;
  mtaId_ = 0;
  return ended;
}

}  // namespace tevds_platform
