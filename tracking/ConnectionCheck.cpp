#include "engine/DeviceSearcherImpl.h"

long DeviceSearcherImpl::HandleConnectionCheck(const wchar_t*) { return 1; }
