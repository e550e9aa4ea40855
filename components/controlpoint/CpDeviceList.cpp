/*
 * Serves a fixed vector of devices, taken over at construction and not changed afterwards, by
 * index and by count.
 */
#include "components/controlpoint/CpDeviceList.h"

#include "components/controlpoint/ListIndex.h"

CpDeviceList::CpDeviceList(std::vector<ComPtr<ICpDevice>> devices)
    : CpDispatchObject(IID_ICpDeviceList), devices_(std::move(devices)) {}

HRESULT CpDeviceList::GetAt(VARIANT index, ICpDevice** device) {
  if (device == nullptr) return E_POINTER;
  *device = nullptr;
  size_t position = 0;
  HRESULT result = ListIndex::Read(index, devices_.size(), &position);
  // A refused index leaves *device null, and the subscript below is not reached.
  if (FAILED(result)) return result;
  *device = ComPtr<ICpDevice>(devices_[position]).Detach();
  return S_OK;
}

HRESULT CpDeviceList::GetCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<LONG>(devices_.size());
  return S_OK;
}
