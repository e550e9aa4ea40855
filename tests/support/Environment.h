// SetEnv / UnsetEnv: change the process environment as getenv sees it, on Linux
// (setenv, unsetenv) and on Windows (_putenv_s, where an empty value removes the
// variable) alike. Not thread safe: call them while no other thread reads the
// environment.
#ifndef TEVDS_TESTS_SUPPORT_ENVIRONMENT_H_
#define TEVDS_TESTS_SUPPORT_ENVIRONMENT_H_

#include <stdlib.h>

inline void SetEnv(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

#endif  // TEVDS_TESTS_SUPPORT_ENVIRONMENT_H_
