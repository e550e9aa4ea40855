// CpList<List, Item, Iid>: the items of a device, in the order of its description,
// as the list interface `List` with the IID `Iid`:
//   CpDeviceList   the devices embedded directly in a device (ICpDeviceList);
//   CpServiceList  the services of a device (ICpServiceList).
//
//   GetCount  the number of items.
//   GetAt     the item at a VT_I4 index from 0 (see ListIndex), with a new reference;
//             the same object for the same index each time.
//
// Any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPLIST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPLIST_H_

#include <utility>
#include <vector>

#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/ListIndex.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

template <typename List, typename Item, const IID& Iid>
class CpList : public CpDispatchObject<List> {
 public:
  explicit CpList(std::vector<ComPtr<Item>> items)
      : CpDispatchObject<List>(Iid), items_(std::move(items)) {}

  HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, Item** item) override {
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    size_t position = 0;
    HRESULT result = ListIndex::Read(index, items_.size(), &position);
    if (FAILED(result)) return result;
    *item = ComPtr<Item>(items_[position]).Detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }

 private:
  ~CpList() override = default;

  std::vector<ComPtr<Item>> items_;
};

using CpDeviceList = CpList<ICpDeviceList, ICpDevice, IID_ICpDeviceList>;
using CpServiceList = CpList<ICpServiceList, ICpService, IID_ICpServiceList>;

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPLIST_H_
