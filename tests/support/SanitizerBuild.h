// SanitizerBuild: which sanitizer the test program is built with, so that a load or
// stress test can run fewer rounds where instrumentation makes each one slower.
#ifndef TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_
#define TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEVDS_UNDER_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define TEVDS_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TEVDS_UNDER_THREAD_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TEVDS_UNDER_ADDRESS_SANITIZER 1
#endif

#if defined(TEVDS_UNDER_THREAD_SANITIZER)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#if defined(TEVDS_UNDER_ADDRESS_SANITIZER)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Either: a build that keeps freed memory and records a stack for every allocation
// (the test programs ask for full stacks, see SanitizerDefaults.cpp), where a test
// scales its heaviest loads down and does not measure memory.
constexpr bool kSanitizerBuild = kUnderThreadSanitizer || kUnderAddressSanitizer;

#endif  // TEVDS_TESTS_SUPPORT_SANITIZERBUILD_H_
