// CSLock: holds an initCSLock's section from construction to destruction, so the
// section is left on every way out of the span, exceptions included. A null owner
// holds nothing.
#ifndef TEVDS_ENGINE_CSLOCK_H_
#define TEVDS_ENGINE_CSLOCK_H_

#include "engine/initCSLock.h"
#include "platform/ThreadSafety.h"

class SCOPED_CAPABILITY CSLock {
 public:
  explicit CSLock(initCSLock* owner) ACQUIRE(owner) : owner(owner) {
    if (owner != nullptr) EnterCriticalSection(&owner->section);
  }
  virtual ~CSLock() RELEASE() {
    if (owner != nullptr) LeaveCriticalSection(&owner->section);
  }
  CSLock(const CSLock&) = delete;
  CSLock& operator=(const CSLock&) = delete;

  initCSLock* owner;
};

#endif  // TEVDS_ENGINE_CSLOCK_H_
