#include "engine/DeviceSearcherImpl.h"

void DeviceSearcherImpl::HandleDeviceDeparture(const wchar_t*) {}
