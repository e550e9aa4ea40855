// FakeDevice: a scriptable ICpDevice, with builder-style setters for device trees.
//
//   ComPtr<FakeDevice> root = FakeDevice::Typed(
//       L"urn:schemas-upnp-org:device:InternetGatewayDevice:1", L"uuid:root");
//   root->AddEmbeddedDevice(FakeDevice::MediaServer(L"uuid:server"));
//   finder.AddDevice(root).SetFriendlyName(L"Gateway");
//
// Every getter answers the value set (a null text as a null BSTR, an object not set
// as no object, both with S_OK) unless scripted otherwise: Fail(op, hr) makes every
// later call of `op` answer hr with its out-value null, FailNth(op, n, hr) only its
// nth call, ReturnNull(op) makes it succeed with a null BSTR / no object /
// VARIANT_FALSE, Restore(op) undoes these. CallCount(op) counts the calls.
//
// The device keeps one embedded-device list and one service list of its own
// (FakeDeviceList, FakeServiceList: script them through EmbeddedDevices() and
// Services()); GetEmbeddedDevices and GetServiceList hand them out, empty unless
// filled. Thread safe; objects set or added are kept with a reference of the device.
#ifndef TEVDS_TESTS_FAKES_FAKEDEVICE_H_
#define TEVDS_TESTS_FAKES_FAKEDEVICE_H_

#include <mutex>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeDeviceDetail.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeList.h"
#include "tests/fakes/FakeNetworkInfo.h"
#include "tests/fakes/FakeScripting.h"
#include "tests/fakes/FakeService.h"
#include "upnp/UPnPCPLib.h"

// The operations of FakeDevice, for scripting.
enum class FakeDeviceOp {
  kGetFlagA,
  kGetEmbeddedDevices,
  kGetUdn,
  kGetFriendlyName,
  kGetDeviceType,
  kGetProductName,
  kGetServiceList,
  kGetDescriptionUrl,
  kGetNetworkInfo,
  kGetDeviceDetail,
  kGetFlagB,
};

class FakeDevice : public FakeDispatch<ICpDevice, IID_ICpDevice>,
                   public FakeScripting<FakeDevice, FakeDeviceOp> {
 public:
  using Op = FakeDeviceOp;

  // A device with every text null, no network info and no device detail, both flags
  // VARIANT_FALSE and empty lists.
  static ComPtr<FakeDevice> Create();
  // A device of `deviceType` and `udn` with every field set:
  //   friendly name   "Fake Device"
  //   product name    "Fake Product"
  //   description URL "http://192.0.2.1:8200/" + udn + ".xml"
  //   network info    IP "192.0.2.1", MAC "02:00:00:00:00:01"
  //   device detail   code "0"
  //   FlagA, FlagB    VARIANT_FALSE
  // and no services or embedded devices.
  static ComPtr<FakeDevice> Typed(const wchar_t* deviceType, const wchar_t* udn);
  // Typed with "urn:schemas-upnp-org:device:MediaServer:1", friendly name
  // "Fake Media Server" and a ConnectionManager service whose GetProtocolInfo answers
  // Source "http-get:*:audio/mpeg:*" and Sink "" (FakeService::ConnectionManager).
  static ComPtr<FakeDevice> MediaServer(const wchar_t* udn);
  // Typed with "urn:schemas-upnp-org:device:MediaRenderer:1", friendly name
  // "Fake Media Renderer" and a ConnectionManager service answering Source "" and
  // Sink "http-get:*:audio/mpeg:*".
  static ComPtr<FakeDevice> MediaRenderer(const wchar_t* udn);

  // Setters; a null text makes the getter answer a null BSTR.
  FakeDevice& SetDeviceType(const wchar_t* deviceType);
  FakeDevice& SetProductName(const wchar_t* productName);
  FakeDevice& SetUdn(const wchar_t* udn);
  FakeDevice& SetFriendlyName(const wchar_t* friendlyName);
  FakeDevice& SetDescriptionUrl(const wchar_t* url);
  FakeDevice& SetFlagA(VARIANT_BOOL flag);
  FakeDevice& SetFlagB(VARIANT_BOOL flag);
  // A new FakeNetworkInfo with these texts.
  FakeDevice& SetNetworkInfo(const wchar_t* ipAddress, const wchar_t* macAddress);
  // This object (empty: GetNetworkInfo answers no object).
  FakeDevice& SetNetworkInfo(const ComPtr<FakeNetworkInfo>& info);
  // A new FakeDeviceDetail with this code.
  FakeDevice& SetDetailCode(const wchar_t* detailCode);
  // This object (empty: GetDeviceDetail answers no object).
  FakeDevice& SetDeviceDetail(const ComPtr<FakeDeviceDetail>& detail);
  // Appends to the embedded-device list and the service list.
  FakeDevice& AddEmbeddedDevice(const ComPtr<FakeDevice>& device);
  FakeDevice& AddService(const ComPtr<FakeService>& service);

  FakeText Udn() const;
  FakeText DescriptionUrl() const;
  // The objects set (empty when none).
  ComPtr<FakeNetworkInfo> NetworkInfo() const;
  ComPtr<FakeDeviceDetail> DeviceDetail() const;
  FakeDeviceList& EmbeddedDevices() { return *embeddedDevices_.Get(); }
  FakeServiceList& Services() { return *services_.Get(); }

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
  FakeDevice();

  HRESULT AnswerText(Op op, const FakeText& field, BSTR* out);
  FakeDevice& SetText(FakeText* field, const wchar_t* text);

  const ComPtr<FakeDeviceList> embeddedDevices_;
  const ComPtr<FakeServiceList> services_;
  mutable std::mutex mutex_;
  FakeText deviceType_;
  FakeText productName_;
  FakeText udn_;
  FakeText friendlyName_;
  FakeText descriptionUrl_;
  VARIANT_BOOL flagA_;
  VARIANT_BOOL flagB_;
  ComPtr<FakeNetworkInfo> networkInfo_;
  ComPtr<FakeDeviceDetail> deviceDetail_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEDEVICE_H_
