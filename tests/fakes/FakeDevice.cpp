/*
 * Answers the device getters from stored fields that the chained setters fill in. A getter first
 * enters its operation in script_, then passes the stored value to the outcome it got, which
 * settles both the result and the out-value. Texts, flags and the two optional objects are shared
 * between threads under mutex_; the two lists are created once and never replaced. The factories
 * build on one another: Create gives a bare device, Typed fills it, and the two media factories
 * adjust what Typed made.
 */
#include "tests/fakes/FakeDevice.h"

#include <string>

ComPtr<FakeDevice> FakeDevice::Create() { return ComPtr<FakeDevice>(new FakeDevice()); }

ComPtr<FakeDevice> FakeDevice::Typed(const wchar_t* deviceType, const wchar_t* udn) {
  ComPtr<FakeDevice> device = Create();
  // A wstring cannot be built from a null pointer, so a null udn counts as empty here and the file
  // name becomes just ".xml". SetUdn below still receives the null, so GetUdn answers a null BSTR.
  std::wstring url = L"http://192.0.2.1:8200/" + std::wstring(udn == nullptr ? L"" : udn) + L".xml";
  device->SetDeviceType(deviceType)
      .SetUdn(udn)
      .SetFriendlyName(L"Fake Device")
      .SetProductName(L"Fake Product")
      .SetDescriptionUrl(url.c_str())
      .SetNetworkInfo(L"192.0.2.1", L"02:00:00:00:00:01")
      .SetDetailCode(L"0");
  return device;
}

ComPtr<FakeDevice> FakeDevice::MediaServer(const wchar_t* udn) {
  ComPtr<FakeDevice> device = Typed(L"urn:schemas-upnp-org:device:MediaServer:1", udn);
  // Runs after Typed, so this name replaces "Fake Device"; the other values Typed set stay.
  device->SetFriendlyName(L"Fake Media Server")
      .AddService(FakeService::ConnectionManager(L"http-get:*:audio/mpeg:*", L""));
  return device;
}

ComPtr<FakeDevice> FakeDevice::MediaRenderer(const wchar_t* udn) {
  ComPtr<FakeDevice> device = Typed(L"urn:schemas-upnp-org:device:MediaRenderer:1", udn);
  // The mirror image of MediaServer: the protocol text goes second, as the sink, and the source is
  // empty.
  device->SetFriendlyName(L"Fake Media Renderer")
      .AddService(FakeService::ConnectionManager(L"", L"http-get:*:audio/mpeg:*"));
  return device;
}

// The list pointers are const and set only here, which is why the list accessors and getters read
// them without mutex_.
FakeDevice::FakeDevice()
    : embeddedDevices_(FakeDeviceList::Create()),
      services_(FakeServiceList::Create()),
      flagA_(VARIANT_FALSE),
      flagB_(VARIANT_FALSE) {}

FakeDevice& FakeDevice::SetDeviceType(const wchar_t* deviceType) {
  return SetText(&deviceType_, deviceType);
}

FakeDevice& FakeDevice::SetProductName(const wchar_t* productName) {
  return SetText(&productName_, productName);
}

FakeDevice& FakeDevice::SetUdn(const wchar_t* udn) { return SetText(&udn_, udn); }

FakeDevice& FakeDevice::SetFriendlyName(const wchar_t* friendlyName) {
  return SetText(&friendlyName_, friendlyName);
}

FakeDevice& FakeDevice::SetDescriptionUrl(const wchar_t* url) {
  return SetText(&descriptionUrl_, url);
}

FakeDevice& FakeDevice::SetFlagA(VARIANT_BOOL flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  flagA_ = flag;
  return *this;
}

FakeDevice& FakeDevice::SetFlagB(VARIANT_BOOL flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  flagB_ = flag;
  return *this;
}

FakeDevice& FakeDevice::SetNetworkInfo(const wchar_t* ipAddress, const wchar_t* macAddress) {
  // Makes a fresh object on each call, so changes a test made to the previous one do not carry
  // over.
  return SetNetworkInfo(FakeNetworkInfo::Create(ipAddress, macAddress));
}

FakeDevice& FakeDevice::SetNetworkInfo(const ComPtr<FakeNetworkInfo>& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  networkInfo_ = info;
  return *this;
}

FakeDevice& FakeDevice::SetDetailCode(const wchar_t* detailCode) {
  // Replaces the whole detail object: failures scripted on the previous one, and its call count,
  // are left behind with it.
  return SetDeviceDetail(FakeDeviceDetail::Create(detailCode));
}

FakeDevice& FakeDevice::SetDeviceDetail(const ComPtr<FakeDeviceDetail>& detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceDetail_ = detail;
  return *this;
}

FakeDevice& FakeDevice::AddEmbeddedDevice(const ComPtr<FakeDevice>& device) {
  // The list keeps a reference, so a device added beneath itself would form a cycle that is never
  // freed.
  embeddedDevices_->Add(device.Get());
  return *this;
}

FakeDevice& FakeDevice::AddService(const ComPtr<FakeService>& service) {
  services_->Add(service.Get());
  return *this;
}

FakeText FakeDevice::Udn() const {
  // The lock covers the copy, so the caller gets a complete text even while another thread sets a
  // new one.
  std::lock_guard<std::mutex> lock(mutex_);
  return udn_;
}

FakeText FakeDevice::DescriptionUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return descriptionUrl_;
}

ComPtr<FakeNetworkInfo> FakeDevice::NetworkInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return networkInfo_;
}

ComPtr<FakeDeviceDetail> FakeDevice::DeviceDetail() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceDetail_;
}

HRESULT FakeDevice::GetFlagA(VARIANT_BOOL* flag) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetFlagA);
  // Taken after the script has been entered and held while the flag is written out, so a
  // concurrent SetFlagA lands wholly before or after this read.
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome.Flag(flagA_, flag);
}

HRESULT FakeDevice::GetEmbeddedDevices(ICpDeviceList** devices) {
  return script_.Enter(Op::kGetEmbeddedDevices)
      .Object<ICpDeviceList>(embeddedDevices_.Get(), devices);
}

HRESULT FakeDevice::GetUdn(BSTR* udn) { return AnswerText(Op::kGetUdn, udn_, udn); }

HRESULT FakeDevice::GetFriendlyName(BSTR* friendlyName) {
  return AnswerText(Op::kGetFriendlyName, friendlyName_, friendlyName);
}

HRESULT FakeDevice::GetDeviceType(BSTR* deviceType) {
  return AnswerText(Op::kGetDeviceType, deviceType_, deviceType);
}

HRESULT FakeDevice::GetProductName(BSTR* productName) {
  return AnswerText(Op::kGetProductName, productName_, productName);
}

HRESULT FakeDevice::GetServiceList(ICpServiceList** services) {
  return script_.Enter(Op::kGetServiceList).Object<ICpServiceList>(services_.Get(), services);
}

HRESULT FakeDevice::GetDescriptionUrl(BSTR* url) {
  return AnswerText(Op::kGetDescriptionUrl, descriptionUrl_, url);
}

HRESULT FakeDevice::GetNetworkInfo(ICpNetworkInfo** info) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetNetworkInfo);
  // This local reference keeps the object alive until the answer is written, even if another
  // thread replaces networkInfo_ in between.
  ComPtr<FakeNetworkInfo> held = NetworkInfo();
  return outcome.Object<ICpNetworkInfo>(held.Get(), info);
}

HRESULT FakeDevice::GetDeviceDetail(ICpDeviceDetail** detail) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetDeviceDetail);
  ComPtr<FakeDeviceDetail> held = DeviceDetail();
  return outcome.Object<ICpDeviceDetail>(held.Get(), detail);
}

HRESULT FakeDevice::GetFlagB(VARIANT_BOOL* flag) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetFlagB);
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome.Flag(flagB_, flag);
}

// Shared path of the text getters. `field` refers to a member guarded by mutex_, so callers pass
// it unread, and it is copied under the lock before the outcome turns the copy into a BSTR.
HRESULT FakeDevice::AnswerText(Op op, const FakeText& field, BSTR* out) {
  FakeCallOutcome outcome = script_.Enter(op);
  FakeText value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value = field;
  }
  return outcome.Text(value, out);
}

// Shared path of the text setters. `field` must point to a text of this device, since this
// device's mutex_ is the one that guards it.
FakeDevice& FakeDevice::SetText(FakeText* field, const wchar_t* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  *field = MakeFakeText(text);
  return *this;
}
