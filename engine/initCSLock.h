// initCSLock: owns one critical section for its whole life.
//
// Every lock of the library is an initCSLock, entered and left only through a
// CSLock on the stack. The section is recursive, as Windows critical sections are.
// It is a capability for clang's thread-safety analysis: a member GUARDED_BY an
// initCSLock is used only inside a CSLock of it.
#ifndef TEVDS_ENGINE_INITCSLOCK_H_
#define TEVDS_ENGINE_INITCSLOCK_H_

#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

class CAPABILITY("mutex") initCSLock {
 public:
  initCSLock() { InitializeCriticalSection(&section); }
  virtual ~initCSLock() { DeleteCriticalSection(&section); }
  initCSLock(const initCSLock&) = delete;
  initCSLock& operator=(const initCSLock&) = delete;

  CRITICAL_SECTION section;
};

#endif  // TEVDS_ENGINE_INITCSLOCK_H_
