// CpServiceList: the services of a device, in the order of its description
// (ICpServiceList).
//
//   GetCount  the number of services.
//   GetAt     the service at a VT_I4 index from 0 (see ListIndex), with a new
//             reference; the same object for the same index each time.
//
// Any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICELIST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICELIST_H_

#include <vector>

#include "components/controlpoint/CpDispatchObject.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

class CpServiceList : public CpDispatchObject<ICpServiceList> {
 public:
  explicit CpServiceList(std::vector<ComPtr<ICpService>> services);

  HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, ICpService** service) override;
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override;

 private:
  ~CpServiceList() override = default;

  std::vector<ComPtr<ICpService>> services_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPSERVICELIST_H_
