#include "components/controlpoint/ComponentLimits.h"

#include "components/controlpoint/ComponentKey.h"

namespace {

template <typename T>
void ReadLimit(const wchar_t* name, T* limit) {
  DWORD value = 0;
  if (ComponentKey::ReadNumber(name, &value) && value > 0) *limit = static_cast<T>(value);
}

}  // namespace

ComponentLimits ComponentLimits::Read() {
  ComponentLimits limits;
  ReadLimit(L"MaxDescriptionBytes", &limits.maxDescriptionBytes);
  ReadLimit(L"ParallelFetches", &limits.parallelFetches);
  ReadLimit(L"FetchesPerHost", &limits.fetchesPerHost);
  ReadLimit(L"FetchesPerSource", &limits.fetchesPerSource);
  ReadLimit(L"QueuedFetchesPerSource", &limits.queuedFetchesPerSource);
  ReadLimit(L"NewDevicesPerSecond", &limits.newDevicesPerSecond);
  ReadLimit(L"NewDeviceBurst", &limits.newDeviceBurst);
  ReadLimit(L"DevicesPerSource", &limits.devicesPerSource);
  ReadLimit(L"MaxDevices", &limits.maxDevices);
  return limits;
}
