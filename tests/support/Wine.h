// RunningUnderWine: whether the test program runs under Wine rather than Windows (or
// is a Linux program). Wine's ntdll exports wine_get_version, Windows' does not.
//
// For the few tests whose Windows result is documented but Wine, on which the
// Windows build's tests run here, answers otherwise: they skip under Wine and say so.
#ifndef TEVDS_TESTS_SUPPORT_WINE_H_
#define TEVDS_TESTS_SUPPORT_WINE_H_

#include "platform/Platform.h"

inline bool RunningUnderWine() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

#endif  // TEVDS_TESTS_SUPPORT_WINE_H_
