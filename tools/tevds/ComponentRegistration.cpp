#include "tools/tevds/ComponentRegistration.h"

#include <stdio.h>

#include "components/controlpoint/ControlPoint.h"
#include "tools/tevds/CommandError.h"

ComponentRegistration::ComponentRegistration() {
  // The registration belongs to the calling thread's apartment: the MTA, where the
  // library's worker creates the finder. The thread stays in it, keeping it alive.
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(result)) {
    result = CpRegisterComponent(&cookie_);
    if (FAILED(result)) CoUninitialize();
  }
  if (FAILED(result)) {
    char code[16];
    snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
    throw CommandError(kExitFailure,
                       std::string("cannot register the control-point component: ") + code);
  }
}

ComponentRegistration::~ComponentRegistration() {
  CpRevokeComponent(cookie_);
  CoUninitialize();
}
