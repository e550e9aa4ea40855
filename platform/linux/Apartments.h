// Apartments: which COM apartment each thread is in, as Windows keeps it.
//
// A thread joins a single-threaded apartment (STA) of its own or the process's one
// multithreaded apartment (MTA) with CoInitializeEx, and leaves it with its last
// CoUninitialize. The MTA exists while at least one thread is in it or one usage
// (CoIncrementMTAUsage) keeps it; while it exists, a thread that never called
// CoInitializeEx is in it too (the implicit MTA). Each
// apartment has an id, never 0 and never reused: an STA's lives as long as its
// thread stays in it, the MTA's until its last thread leaves.
//
// When an apartment ends, the class objects registered in it are revoked
// (ClassObjectTable::RevokeApartment). Thread safe.
#ifndef TEVDS_PLATFORM_LINUX_APARTMENTS_H_
#define TEVDS_PLATFORM_LINUX_APARTMENTS_H_

#include <stdint.h>

#include <mutex>
#include <set>

#include "platform/Platform.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class Apartments {
 public:
  // The apartments of the process; never destroyed.
  static Apartments& Instance();

  Apartments(const Apartments&) = delete;
  Apartments& operator=(const Apartments&) = delete;

  // CoInitializeEx for the calling thread: S_OK when it joined, S_FALSE when it was
  // in that model already, RPC_E_CHANGED_MODE when in the other one.
  HRESULT Join(bool multithreaded);
  // CoUninitialize for the calling thread; ends its apartment at the last call.
  void Leave();
  // The id of the calling thread's apartment, explicit or implicit; 0 for none.
  DWORD Current();
  // CoIncrementMTAUsage and CoDecrementMTAUsage: one more (or one less) usage that
  // keeps the MTA, made by the first one. Decrement is false for an unknown usage.
  uintptr_t IncrementMtaUsage();
  bool DecrementMtaUsage(uintptr_t usage);

 private:
  Apartments() = default;
  // A fresh apartment id; needs mutex_.
  DWORD NewId();
  // One more or one less member of the MTA (a thread in it, or a usage); returns the
  // id of the MTA that its last member left, else 0. Needs mutex_.
  void AddMtaMember();
  DWORD RemoveMtaMember();

  std::mutex mutex_;
  DWORD lastId_ = 0;
  int mtaMembers_ = 0;
  DWORD mtaId_ = 0;
  uintptr_t lastUsage_ = 0;
  std::set<uintptr_t> usages_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_APARTMENTS_H_
