// The one header through which the library reaches the operating system.
//
// On Windows it is the system's own headers. Elsewhere it is our implementation of
// exactly the subset of Win32, COM and OLE Automation that the library calls, with the
// same names, types and documented semantics, so that the library's code compiles
// unchanged on both (see platform/linux/Win32.h and platform/linux/Com.h).
//
// The small RAII holders ComPtr, BStr and Variant (their own headers) build on this.
#ifndef TEVDS_PLATFORM_PLATFORM_H_
#define TEVDS_PLATFORM_PLATFORM_H_

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// These need <windows.h> before them.
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <process.h>
#include <stdlib.h>

#else

#include "platform/linux/Com.h"
#include "platform/linux/Win32.h"

#endif

#endif  // TEVDS_PLATFORM_PLATFORM_H_
