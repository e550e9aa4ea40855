// The id that GetCurrentThreadId reports for the calling thread.
#ifndef TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_
#define TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_

#include "platform/Platform.h"

namespace tevds_platform __attribute__((visibility("hidden"))) {

  // A fresh id, never 0 and never handed out before.
  DWORD NewThreadId();
  // Gives the calling thread `id`; a thread that has none gets a fresh one the first
  // time it asks.
  void SetCurrentThreadId(DWORD id);
  DWORD CurrentThreadId();

}  // namespace )

#endif  // TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_
