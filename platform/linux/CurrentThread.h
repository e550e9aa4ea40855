// The id that GetCurrentThreadId reports for the calling thread.
#ifndef TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_
#define TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_

#include "platform/Platform.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

// A fresh id, never 0 and never handed out before.
DWORD NewThreadId();
// Gives the calling thread `id`; a thread that has none gets a fresh one the first
// time it asks.
void SetCurrentThreadId(DWORD id);
DWORD CurrentThreadId();

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_CURRENTTHREAD_H_
