// The calling thread's error object, as SetErrorInfo and GetErrorInfo see it.
#ifndef TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_
#define TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

// Releases the calling thread's error object, if any. It is released at thread exit
// in any case; a thread started by _beginthreadex calls this before its handle is
// signalled, so that a thread waiting for it sees the reference gone, as on Windows.
void ReleaseThreadErrorInfo();

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_
