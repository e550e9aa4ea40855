// CpDevice: a UPnP device, root or embedded, as its description tells it (ICpDevice).
//
//   GetUdn              the device's UDN ("uuid:...").
//   GetFriendlyName     friendlyName.
//   GetDeviceType       deviceType, e.g. "urn:schemas-upnp-org:device:MediaServer:1".
//   GetProductName      modelName.
//   GetDescriptionUrl   the URL of the description document (the root device's
//                       Location; embedded devices share it).
//   GetEmbeddedDevices  the devices of its deviceList (CpDeviceList), possibly none.
//   GetServiceList      the services of its serviceList (CpServiceList), possibly none.
//   GetNetworkInfo      IP and MAC address of the device (CpNetworkInfo).
//   GetDeviceDetail     an object whose detail code is empty (CpDeviceDetail).
//   GetFlagA            VARIANT_TRUE when the device declares a DLNA device class
//                       (a dlna:X_DLNADOC element), else VARIANT_FALSE.
//   GetFlagB            VARIANT_FALSE for every device this component presents.
//
// Texts: S_OK with a new BSTR, empty when the element is missing; E_POINTER for a
// null out-pointer; E_OUTOFMEMORY. Objects: S_OK with a new reference.
//
// Any thread; every call is carried out on the component thread. The device keeps
// its GUPnP proxy (and so the description document) and the component thread alive,
// and may outlive the finder.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_

#include <libgupnp/gupnp.h>

#include <functional>
#include <memory>
#include <string>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/OperationGroup.h"
#include "upnp/UPnPCPLib.h"

class CpDevice : public CpDispatchObject<ICpDevice> {
 public:
  // Created on the component thread. The action calls of its services (and of those
  // of its embedded devices) belong to `operations`, its finder's.
  CpDevice(std::shared_ptr<ComponentThread> thread, std::shared_ptr<OperationGroup> operations,
           GObjectRef<GUPnPDeviceInfo> device);

  HRESULT STDMETHODCALLTYPE GetFlagA(VARIANT_BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedDevices(ICpDeviceList** devices) override;
  HRESULT STDMETHODCALLTYPE GetUdn(BSTR* udn) override;
  HRESULT STDMETHODCALLTYPE GetFriendlyName(BSTR* friendlyName) override;
  HRESULT STDMETHODCALLTYPE GetDeviceType(BSTR* deviceType) override;
  HRESULT STDMETHODCALLTYPE GetProductName(BSTR* productName) override;
  HRESULT STDMETHODCALLTYPE GetServiceList(ICpServiceList** services) override;
  HRESULT STDMETHODCALLTYPE GetDescriptionUrl(BSTR* url) override;
  HRESULT STDMETHODCALLTYPE GetNetworkInfo(ICpNetworkInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetDeviceDetail(ICpDeviceDetail** detail) override;
  HRESULT STDMETHODCALLTYPE GetFlagB(VARIANT_BOOL* flag) override;

 private:
  ~CpDevice() override;
  // Reads a text on the component thread and hands it out as a BSTR.
  HRESULT ReadText(BSTR* out, const std::function<std::string(GUPnPDeviceInfo*)>& read);

  std::shared_ptr<ComponentThread> thread_;
  std::shared_ptr<OperationGroup> operations_;
  GObjectRef<GUPnPDeviceInfo> device_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_
