// ComponentRegistration: the control-point component registered in this process
// for as long as the object lives, so that the library can create its device finder.
// The constructing thread joins the multithreaded apartment for that time (the
// registration belongs to it); construct and destroy the object on one thread.
#ifndef TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_
#define TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_

#include "platform/Platform.h"

class ComponentRegistration {
 public:
  // Registers the component; throws CommandError (kExitFailure) when that fails.
  ComponentRegistration();
  // Revokes the registration; call after the last search has stopped.
  ~ComponentRegistration();
  ComponentRegistration(const ComponentRegistration&) = delete;
  ComponentRegistration& operator=(const ComponentRegistration&) = delete;

 private:
  DWORD cookie_ = 0;
};

#endif  // TEVDS_TOOLS_TEVDS_COMPONENTREGISTRATION_H_
