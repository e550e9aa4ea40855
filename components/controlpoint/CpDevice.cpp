/*
 * Turns one parsed device description into a COM object. The constructor copies the texts and
 * builds the embedded devices and services recursively, all sharing the same thread, action
 * session and prefetch. The getters then answer from these members: texts go out through TextOut,
 * new objects through HandOutNew, and both reject a null out-pointer. The network information is
 * the exception, being worked out at each call.
 */
#include "components/controlpoint/CpDevice.h"

#include <vector>

#include "components/controlpoint/CpDeviceDetail.h"
#include "components/controlpoint/CpList.h"
#include "components/controlpoint/CpNetworkInfo.h"
#include "components/controlpoint/CpService.h"
#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/NeighbourTable.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"
#include "components/controlpoint/UntilMemorySuffices.h"
#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

namespace {

// For GUPnP getters that return a new string: copies it and frees the original. Borrowed is for
// those whose string stays with the device info. Both turn null into an empty text.
std::string Owned(char* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

std::string Borrowed(const char* text) { return text != nullptr ? text : ""; }

// Stores in *out a new object that `make` creates with its one reference: S_OK;
// E_POINTER for a null `out`; E_OUTOFMEMORY, *out null, when it cannot be made.
template <typename Interface, typename Make>
HRESULT HandOutNew(Interface** out, Make make) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return GuardComCall([&]() -> HRESULT {
    *out = make();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT TextOut(const std::string& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  return Utf8ToBstrOut(text.c_str(), out);
}

}  // namespace

CpDevice::CpDevice(std::shared_ptr<ComponentThread> thread, std::shared_ptr<ActionSession> actions,
                   GObjectRef<GUPnPDeviceInfo> device, std::weak_ptr<ProtocolInfoPrefetch> prefetch,
                   bool root)
    : CpDispatchObject(IID_ICpDevice),
      thread_(std::move(thread)),
      prefetch_(std::move(prefetch)),
      root_(root) {
  GUPnPDeviceInfo* info = device.Get();
  udn_ = Borrowed(gupnp_device_info_get_udn(info));
  friendlyName_ = Owned(gupnp_device_info_get_friendly_name(info));
  deviceType_ = Borrowed(gupnp_device_info_get_device_type(info));
  productName_ = Owned(gupnp_device_info_get_model_name(info));
  location_ = Borrowed(gupnp_device_info_get_location(info));
  // Only whether the list has an entry matters; the list and its strings belong to the caller and
  // are freed here.
  GList* classes = gupnp_device_info_list_dlna_device_class_identifier(info);
  dlna_ = classes != nullptr;
  g_list_free_full(classes, g_free);
  for (GObjectRef<GUPnPDeviceInfo>& child :
       AdoptReversedList<GUPnPDeviceInfo>(gupnp_device_info_list_devices(info))) {
    // Embedded devices are made with `root` left false, so that only the root's destructor drops
    // the prefetched answers.
    embedded_.push_back(
        ComPtr<ICpDevice>::Adopt(new CpDevice(thread_, actions, std::move(child), prefetch_)));
  }
  for (GObjectRef<GUPnPServiceInfo>& service :
       AdoptReversedList<GUPnPServiceInfo>(gupnp_device_info_list_services(info))) {
    services_.push_back(
        ComPtr<ICpService>::Adopt(new CpService(thread_, actions, std::move(service), prefetch_)));
  }
}

// The last release may come on any thread, so the clean-up is posted to the component thread.
CpDevice::~CpDevice() {
  if (!root_ || prefetch_.expired()) return;
  // The library is done with the device: what was asked for it and not taken goes.
  UntilMemorySuffices([this] {
    // The task gets copies, because this object is gone by the time it runs.
    std::weak_ptr<ProtocolInfoPrefetch> prefetch = prefetch_;
    std::string udn = udn_;
    thread_->RunLater([prefetch, udn] {
      // Locked again here, as the prefetch may have ended since the test above.
      if (std::shared_ptr<ProtocolInfoPrefetch> held = prefetch.lock()) held->Forget(udn);
    });
  });
}

HRESULT CpDevice::GetUdn(BSTR* udn) { return TextOut(udn_, udn); }

HRESULT CpDevice::GetFriendlyName(BSTR* friendlyName) {
  return TextOut(friendlyName_, friendlyName);
}

HRESULT CpDevice::GetDeviceType(BSTR* deviceType) { return TextOut(deviceType_, deviceType); }

HRESULT CpDevice::GetProductName(BSTR* productName) { return TextOut(productName_, productName); }

HRESULT CpDevice::GetDescriptionUrl(BSTR* url) { return TextOut(location_, url); }

HRESULT CpDevice::GetFlagA(VARIANT_BOOL* flag) {
  if (flag == nullptr) return E_POINTER;
  *flag = dlna_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CpDevice::GetFlagB(VARIANT_BOOL* flag) {
  if (flag == nullptr) return E_POINTER;
  *flag = VARIANT_FALSE;
  return S_OK;
}

// Each call makes a new list object from the devices created in the constructor.
HRESULT CpDevice::GetEmbeddedDevices(ICpDeviceList** devices) {
  return HandOutNew(devices, [this] { return new CpDeviceList(embedded_); });
}

HRESULT CpDevice::GetServiceList(ICpServiceList** services) {
  return HandOutNew(services, [this] { return new CpServiceList(services_); });
}

HRESULT CpDevice::GetNetworkInfo(ICpNetworkInfo** info) {
  return HandOutNew(info, [this] {
    // The address is the host in the description URL, so embedded devices report the same one as
    // their root. The MAC is looked up at the time of the call and not kept, so two calls may
    // differ.
    const std::string ip = DeviceUrl::HostOf(location_);
    return new CpNetworkInfo(ip, NeighbourTable::LookupMac(ip));
  });
}

HRESULT CpDevice::GetDeviceDetail(ICpDeviceDetail** detail) {
  return HandOutNew(detail, [] { return new CpDeviceDetail(); });
}
