// ComponentRegistration: the control-point component registered in this process
// for as long as the object lives, so that the library can create its device finder.
#ifndef TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_
#define TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_

#include <stdint.h>

class ComponentRegistration {
 public:
  // Registers the component; throws CommandError (ExitFailure) when that fails.
  ComponentRegistration();
  // Revokes the registration; call after the last search has stopped.
  ~ComponentRegistration();
  ComponentRegistration(const ComponentRegistration&) = delete;
  ComponentRegistration& operator=(const ComponentRegistration&) = delete;

 private:
  uint32_t cookie_ = 0;
};

#endif  // TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_
