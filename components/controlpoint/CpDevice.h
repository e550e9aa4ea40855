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
// Any thread. The device reads everything its getters tell when it is created (on
// the component thread, where it also creates the objects of its embedded devices
// and services), so that the library's walk over a device costs no round trip to
// the component thread; its services keep the description document alive. The
// device keeps the component thread alive and may outlive the finder.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_

#include <libgupnp/gupnp.h>

#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/ActionSession.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/GObjectRef.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

class ProtocolInfoPrefetch;

class CpDevice : public CpDispatchObject<ICpDevice> {
 public:
  // Created on the component thread, from `device`'s description. The action calls
  // of its services (and of those of its embedded devices) go through `actions`, its
  // finder's.
  // A root device the search found is handed out with its finder's `prefetch`: its
  // services (and those of its embedded devices) take the answers prefetched for
  // them, and what is left of them is dropped once the device is released.
  CpDevice(std::shared_ptr<ComponentThread> thread, std::shared_ptr<ActionSession> actions,
           GObjectRef<GUPnPDeviceInfo> device, std::weak_ptr<ProtocolInfoPrefetch> prefetch = {},
           bool root = false);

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

  std::shared_ptr<ComponentThread> thread_;
  std::string udn_;
  std::string friendlyName_;
  std::string deviceType_;
  std::string productName_;
  std::string location_;
  bool dlna_ = false;
  std::vector<ComPtr<ICpDevice>> embedded_;
  std::vector<ComPtr<ICpService>> services_;
  std::weak_ptr<ProtocolInfoPrefetch> prefetch_;
  bool root_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPDEVICE_H_
