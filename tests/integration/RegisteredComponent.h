// RegisteredComponent: the real control-point component registered in this process
// (CpRegisterComponent) while the object lives, so that the library's
// CoCreateInstance of the device finder reaches it.
//
// Create it before the search starts and let it go after the search has stopped.
// Not thread-safe.
#ifndef TEVDS_TESTS_INTEGRATION_REGISTEREDCOMPONENT_H_
#define TEVDS_TESTS_INTEGRATION_REGISTEREDCOMPONENT_H_

#include "platform/Platform.h"

class RegisteredComponent {
 public:
  // Throws std::runtime_error when the registration fails.
  RegisteredComponent();
  // Revokes the registration; finders already created live on.
  ~RegisteredComponent();
  RegisteredComponent(const RegisteredComponent&) = delete;
  RegisteredComponent& operator=(const RegisteredComponent&) = delete;

 private:
  DWORD cookie_ = 0;
};

#endif  // TEVDS_TESTS_INTEGRATION_REGISTEREDCOMPONENT_H_
