#include "engine/DeviceSearcherImpl.h"

void DeviceSearcherImpl::HandleMaintenance() {}
