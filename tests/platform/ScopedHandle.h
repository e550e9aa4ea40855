// ScopedHandle: closes a kernel-object handle when the test is done with it.
#ifndef TEVDS_TESTS_PLATFORM_SCOPEDHANDLE_H_
#define TEVDS_TESTS_PLATFORM_SCOPEDHANDLE_H_

#include <stdint.h>

#include "platform/Platform.h"

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  explicit ScopedHandle(uintptr_t handle) : handle_(reinterpret_cast<HANDLE>(handle)) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }

  HANDLE Get() const { return handle_; }
  // Closes the handle now; returns what CloseHandle returned.
  BOOL Close() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return CloseHandle(handle);
  }

 private:
  HANDLE handle_;
};

inline HANDLE NewEvent(bool manualReset, bool signalled) {
  return CreateEventW(nullptr, manualReset ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
}

#endif  // TEVDS_TESTS_PLATFORM_SCOPEDHANDLE_H_
