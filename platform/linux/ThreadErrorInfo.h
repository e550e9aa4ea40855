// The calling thread's error object, as SetErrorInfo and GetErrorInfo see it.
#ifndef TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_
#define TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_

namespace tevds_platform __attribute__((visibility("hidden"))) {

  // Releases the calling thread's error object, if any. It is released at thread exit
  // in any case; a thread started by _beginthreadex calls this before its handle is
  // signalled, so that a thread waiting for it sees the reference gone, as on Windows.
  void ReleaseThreadErrorInfo();

}  // namespace )

#endif  // TEVDS_PLATFORM_LINUX_THREADERRORINFO_H_
