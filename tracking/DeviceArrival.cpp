#include "engine/DeviceSearcherImpl.h"

void DeviceSearcherImpl::HandleDeviceArrival(const wchar_t*) {}
