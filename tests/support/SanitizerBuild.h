// kSanitizerBuild: whether this program is built with AddressSanitizer or
// ThreadSanitizer. Such a build keeps freed memory and records a stack for every
// allocation (the test programs ask for full stacks, see SanitizerDefaults.cpp), so a
// test scales its heaviest loads down there, and does not measure memory.
#ifndef TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_
#define TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

#endif  // TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_
