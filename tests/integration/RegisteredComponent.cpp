/*
 * Ties a registration to an object's lifetime through the cookie; when the constructor throws, the
 * destructor does not run and nothing is revoked.
 */
#include "tests/integration/RegisteredComponent.h"

#include <stdexcept>
#include <string>

#include "components/controlpoint/ControlPoint.h"

RegisteredComponent::RegisteredComponent() {
  const HRESULT result = CpRegisterComponent(&cookie_);
  if (FAILED(result)) {
    throw std::runtime_error("CpRegisterComponent failed: " +
                             std::to_string(static_cast<unsigned long>(result)));
  }
}

RegisteredComponent::~RegisteredComponent() { CpRevokeComponent(cookie_); }
