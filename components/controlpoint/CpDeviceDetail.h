// CpDeviceDetail: further detail about a device (ICpDeviceDetail).
//
//   GetDetailCode  a vendor classification code of the device. UPnP descriptions
//                  carry no such code, so for every device this component presents
//                  it is the empty text (S_OK with an empty BSTR).
//
// Any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICEDETAIL_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICEDETAIL_H_

#include "components/controlpoint/CpDispatchObject.h"
#include "upnp/UPnPCPLib.h"

class CpDeviceDetail : public CpDispatchObject<ICpDeviceDetail> {
 public:
  CpDeviceDetail();

  HRESULT STDMETHODCALLTYPE GetDetailCode(BSTR* code) override;

 private:
  ~CpDeviceDetail() override = default;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICEDETAIL_H_
