// CpDeviceList: the devices embedded directly in a device, in the order of its
// description (ICpDeviceList).
//
//   GetCount  the number of devices.
//   GetAt     the device at a VT_I4 index from 0 (see ListIndex), with a new
//             reference; the same object for the same index each time.
//
// Any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICELIST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICELIST_H_

#include <vector>

#include "components/controlpoint/CpDispatchObject.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

class CpDeviceList : public CpDispatchObject<ICpDeviceList> {
 public:
  explicit CpDeviceList(std::vector<ComPtr<ICpDevice>> devices);

  HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, ICpDevice** device) override;
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override;

 private:
  ~CpDeviceList() override = default;

  std::vector<ComPtr<ICpDevice>> devices_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICELIST_H_
