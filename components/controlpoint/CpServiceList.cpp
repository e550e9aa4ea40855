/*
 * Hands out new COM references to a fixed list of services; ListIndex decides whether an index
 * fits, and a failed lookup leaves the caller's pointer null.
 */
#include "components/controlpoint/CpServiceList.h"

#include "components/controlpoint/ListIndex.h"

CpServiceList::CpServiceList(std::vector<ComPtr<ICpService>> services)
    : CpDispatchObject(IID_ICpServiceList), services_(std::move(services)) {}

HRESULT CpServiceList::GetAt(VARIANT index, ICpService** service) {
  if (service == nullptr) return E_POINTER;
  *service = nullptr;
  size_t position = 0;
  HRESULT result = ListIndex::Read(index, services_.size(), &position);
  // A failure is passed on unchanged, before position is used as an index.
  if (FAILED(result)) return result;
  *service = ComPtr<ICpService>(services_[position]).Detach();
  return S_OK;
}

HRESULT CpServiceList::GetCount(LONG* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<LONG>(services_.size());
  return S_OK;
}
