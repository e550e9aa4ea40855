// Clang's thread-safety annotations: which lock guards a member (GUARDED_BY), which
// lock a function needs held (REQUIRES), and which types are locks (CAPABILITY) or
// hold one for a scope (SCOPED_CAPABILITY, ACQUIRE, RELEASE, and ACQUIRE_SHARED,
// RELEASE_SHARED for a lock that readers hold together). With clang and
// -Wthread-safety (scripts/test's clang stage) a use that breaks them fails the
// build; other compilers see nothing.
#ifndef TEVDS_PLATFORM_THREADSAFETY_H_
#define TEVDS_PLATFORM_THREADSAFETY_H_

#if defined(__clang__)
#define TEVDS_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TEVDS_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(kind) TEVDS_THREAD_ANNOTATION(capability(kind))
#define SCOPED_CAPABILITY TEVDS_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) TEVDS_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) TEVDS_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) TEVDS_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TEVDS_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TEVDS_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) TEVDS_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TEVDS_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) TEVDS_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

#endif  // TEVDS_PLATFORM_THREADSAFETY_H_
