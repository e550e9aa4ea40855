#include "tests/integration/RegisteredComponent.h"

#include <stdexcept>
#include <string>

#include "components/controlpoint/ControlPoint.h"

RegisteredComponent::RegisteredComponent() {
  // From the MTA, where the library's worker creates the finder.
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) {
    result = CpRegisterComponent(&cookie_);
    if (FAILED(result)) CoUninitialize();
  }
  if (FAILED(result)) {
    throw std::runtime_error("CpRegisterComponent failed: " +
                             std::to_string(static_cast<unsigned long>(result)));
  }
}

RegisteredComponent::~RegisteredComponent() {
  CpRevokeComponent(cookie_);
  CoUninitialize();
}
