/*
 * Ties the registration of the control-point component to an object's life: the constructor
 * registers it and keeps the cookie, with which the destructor revokes it.
 */
#include "tools/tevds/ComponentRegistration.h"

#include <stdio.h>

#include "components/controlpoint/ControlPointRegistration.h"
#include "tools/tevds/CommandError.h"

ComponentRegistration::ComponentRegistration() {
  const int result = CpRegisterComponent(&cookie_);
  if (result != 0) {
    char code[16];
    snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
    // When the constructor throws, the destructor does not run, so a failed registration is not
    // revoked.
    throw CommandError(ExitFailure,
                       std::string("cannot register the control-point component: ") + code);
  }
}

ComponentRegistration::~ComponentRegistration() { CpRevokeComponent(cookie_); }
