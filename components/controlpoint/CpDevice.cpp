#include "components/controlpoint/CpDevice.h"

#include <new>
#include <vector>

#include "components/controlpoint/CpDeviceDetail.h"
#include "components/controlpoint/CpDeviceList.h"
#include "components/controlpoint/CpNetworkInfo.h"
#include "components/controlpoint/CpService.h"
#include "components/controlpoint/CpServiceList.h"
#include "components/controlpoint/NeighbourTable.h"
#include "components/controlpoint/Utf8Text.h"

namespace {

std::string Owned(char* text) {
  std::string copy = text != nullptr ? text : "";
  g_free(text);
  return copy;
}

std::string Borrowed(const char* text) { return text != nullptr ? text : ""; }

std::string HostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::string();
  std::string host = Borrowed(g_uri_get_host(uri));
  g_uri_unref(uri);
  return host;
}

// Takes over the references of a "transfer full" GList of GObjects. GUPnP builds its
// device and service lists by prepending, so they come in reverse document order.
template <typename T>
std::vector<GObjectRef<T>> AdoptAll(GList* list) {
  std::vector<GObjectRef<T>> objects;
  list = g_list_reverse(list);
  for (GList* item = list; item != nullptr; item = item->next) {
    objects.push_back(GObjectRef<T>::Adopt(static_cast<T*>(item->data)));
  }
  g_list_free(list);
  return objects;
}

template <typename Interface>
HRESULT HandOut(Interface* object, Interface** out) {
  *out = object;
  return object != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CpDevice::CpDevice(std::shared_ptr<ComponentThread> thread,
                   std::shared_ptr<OperationGroup> operations, GObjectRef<GUPnPDeviceInfo> device)
    : CpDispatchObject(IID_ICpDevice),
      thread_(std::move(thread)),
      operations_(std::move(operations)),
      device_(std::move(device)) {}

CpDevice::~CpDevice() {
  thread_->Run([this] { device_.Reset(); });
}

HRESULT CpDevice::ReadText(BSTR* out, const std::function<std::string(GUPnPDeviceInfo*)>& read) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  try {
    std::string text = thread_->Run([this, &read] { return read(device_.Get()); });
    return Utf8ToBstrOut(text.c_str(), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CpDevice::GetUdn(BSTR* udn) {
  return ReadText(udn, [](GUPnPDeviceInfo* d) { return Borrowed(gupnp_device_info_get_udn(d)); });
}

HRESULT CpDevice::GetFriendlyName(BSTR* friendlyName) {
  return ReadText(friendlyName,
                  [](GUPnPDeviceInfo* d) { return Owned(gupnp_device_info_get_friendly_name(d)); });
}

HRESULT CpDevice::GetDeviceType(BSTR* deviceType) {
  return ReadText(deviceType, [](GUPnPDeviceInfo* d) {
    return Borrowed(gupnp_device_info_get_device_type(d));
  });
}

HRESULT CpDevice::GetProductName(BSTR* productName) {
  return ReadText(productName,
                  [](GUPnPDeviceInfo* d) { return Owned(gupnp_device_info_get_model_name(d)); });
}

HRESULT CpDevice::GetDescriptionUrl(BSTR* url) {
  return ReadText(url,
                  [](GUPnPDeviceInfo* d) { return Borrowed(gupnp_device_info_get_location(d)); });
}

HRESULT CpDevice::GetFlagA(VARIANT_BOOL* flag) {
  if (flag == nullptr) return E_POINTER;
  bool dlna = thread_->Run([this] {
    GList* classes = gupnp_device_info_list_dlna_device_class_identifier(device_.Get());
    bool declared = classes != nullptr;
    g_list_free_full(classes, g_free);
    return declared;
  });
  *flag = dlna ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CpDevice::GetFlagB(VARIANT_BOOL* flag) {
  if (flag == nullptr) return E_POINTER;
  *flag = VARIANT_FALSE;
  return S_OK;
}

HRESULT CpDevice::GetEmbeddedDevices(ICpDeviceList** devices) {
  if (devices == nullptr) return E_POINTER;
  *devices = nullptr;
  try {
    return HandOut<ICpDeviceList>(thread_->Run([this]() -> ICpDeviceList* {
      auto found = AdoptAll<GUPnPDeviceInfo>(gupnp_device_info_list_devices(device_.Get()));
      std::vector<ComPtr<ICpDevice>> children;
      for (GObjectRef<GUPnPDeviceInfo>& child : found) {
        children.push_back(
            ComPtr<ICpDevice>::Adopt(new CpDevice(thread_, operations_, std::move(child))));
      }
      return new CpDeviceList(std::move(children));
    }),
                                  devices);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CpDevice::GetServiceList(ICpServiceList** services) {
  if (services == nullptr) return E_POINTER;
  *services = nullptr;
  try {
    return HandOut<ICpServiceList>(thread_->Run([this]() -> ICpServiceList* {
      auto found = AdoptAll<GUPnPServiceInfo>(gupnp_device_info_list_services(device_.Get()));
      std::vector<ComPtr<ICpService>> list;
      for (GObjectRef<GUPnPServiceInfo>& service : found) {
        list.push_back(
            ComPtr<ICpService>::Adopt(new CpService(thread_, operations_, std::move(service))));
      }
      return new CpServiceList(std::move(list));
    }),
                                   services);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CpDevice::GetNetworkInfo(ICpNetworkInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  try {
    std::string location =
        thread_->Run([this] { return Borrowed(gupnp_device_info_get_location(device_.Get())); });
    std::string ip = HostOf(location);
    std::string mac = NeighbourTable::LookupMac(ip);
    return HandOut<ICpNetworkInfo>(new CpNetworkInfo(ip, mac), info);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CpDevice::GetDeviceDetail(ICpDeviceDetail** detail) {
  if (detail == nullptr) return E_POINTER;
  *detail = nullptr;
  return HandOut<ICpDeviceDetail>(new (std::nothrow) CpDeviceDetail(), detail);
}
