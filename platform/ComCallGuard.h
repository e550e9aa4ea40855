// The guard at the boundary of every method that another module calls through a COM
// interface or an export (the two components' objects and functions, the library's
// event sink): no C++ exception leaves such a method. It runs the method's body and
// turns what the body throws into the method's result:
//
//   HRESULT STDMETHODCALLTYPE CpFinder::SearchAgain() {
//     return GuardComCall([&]() -> HRESULT { return ...; });
//   }
//
// GuardComCall: std::bad_alloc becomes E_OUTOFMEMORY, any other exception
// E_UNEXPECTED. GuardCall is the same for a method whose result is not an HRESULT: it
// answers `outOfMemory` or `unexpected` instead. A caller through a virtual table may
// be code of another compiler, or C; on Windows an exception that unwinds into it
// ends the process.
#ifndef TEVDS_PLATFORM_COMCALLGUARD_H_
#define TEVDS_PLATFORM_COMCALLGUARD_H_

#include <new>
#include <utility>

#include "platform/Platform.h"

template <typename Result, typename Body>
Result GuardCall(Result outOfMemory, Result unexpected, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return unexpected;
  }
}

template <typename Body>
HRESULT GuardComCall(Body&& body) noexcept {
  return GuardCall<HRESULT>(E_OUTOFMEMORY, E_UNEXPECTED, std::forward<Body>(body));
}

#endif  // TEVDS_PLATFORM_COMCALLGUARD_H_
