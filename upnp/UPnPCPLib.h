// The interfaces of the UPnP control-point component (type library UPnPCPLib 1.0),
// as the library calls them.
//
// Every interface derives from IDispatch, so its first own operation is slot 7. The
// slots the library does not call are kept as placeholders (ReservedN, N being the
// slot) so that the virtual tables match the component's binary layout; they answer
// E_NOTIMPL unless an implementation has a use for them.
//
// Conventions of every operation: the result is an HRESULT, negative on failure;
// texts are BSTRs, which the caller frees; out-objects carry one reference, which
// the caller releases; out-pointers are set to null (texts to a null BSTR) on failure.
#ifndef TEVDS_UPNP_UPNPCPLIB_H_
#define TEVDS_UPNP_UPNPCPLIB_H_

#include "platform/Platform.h"

// Type library UPnPCPLib, version 1.0.
inline const GUID LIBID_UPnPCPLib = {
    0x3B765540, 0xDAE8, 0x474B, {0xB5, 0x02, 0x7F, 0x25, 0xF2, 0x1D, 0xD6, 0x74}};
// The device finder's class; create it with CLSCTX_ALL and ask for IID_ICpFinder.
inline const CLSID CLSID_CpFinder = {
    0x5E887761, 0x6F08, 0x490A, {0xA6, 0x49, 0x47, 0x48, 0x8B, 0x4A, 0xD2, 0x5B}};
inline const IID IID_ICpFinder = {
    0xC2C37FAE, 0xD0F9, 0x4CC6, {0x89, 0x96, 0x2D, 0x9E, 0x2A, 0xB4, 0xC1, 0x4F}};
// The events dispinterface _IMrsUPnPDeviceFinderEvents served by the finder's
// connection point.
inline const IID DIID__IMrsUPnPDeviceFinderEvents = {
    0x1FDF1AB6, 0x24E8, 0x4A81, {0x9D, 0x0D, 0x71, 0x55, 0x97, 0x24, 0x56, 0xC7}};

// Interface identifiers of the objects the finder hands out.
inline const IID IID_ICpDevice = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x01}};
inline const IID IID_ICpDeviceList = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x02}};
inline const IID IID_ICpServiceList = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x03}};
inline const IID IID_ICpService = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x04}};
inline const IID IID_ICpActionResult = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x05}};
inline const IID IID_ICpHeaderSet = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x06}};
inline const IID IID_ICpNetworkInfo = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x07}};
inline const IID IID_ICpDeviceDetail = {
    0x6A1C2E10, 0x3B57, 0x4C8E, {0x9F, 0x21, 0x5D, 0x0B, 0x7E, 0x44, 0x10, 0x08}};

// Event DISPIDs of _IMrsUPnPDeviceFinderEvents. Arguments arrive in DISPPARAMS in
// COM order, last argument first (rgvarg[0] is the last).
enum CpFinderEventDispid : DISPID {
  DISPID_CpFinderNotice = 1,       // no arguments
  DISPID_CpDeviceAppeared = 2,     // (BSTR rootUdn, LONG ignored)
  DISPID_CpDeviceDisappeared = 3,  // (BSTR rootUdn)
  DISPID_CpFinderReport = 4,       // (LONG, LONG, LONG, LONG)
};

// Error codes of the component: CallAction and FetchDevice fail with these. For the
// last two the calling thread's error object (GetErrorInfo) carries a number as its
// source text: the HTTP status, or the UPnP errorCode of the SOAP fault.
#define CP_E_UNREACHABLE ((HRESULT)0x80040200u)   // refused, timed out, no route
#define CP_E_BAD_RESPONSE ((HRESULT)0x80040203u)  // not SOAP, malformed, missing arguments
#define CP_E_HTTP_STATUS ((HRESULT)0x80040302u)   // an HTTP error status
#define CP_E_UPNP_FAULT ((HRESULT)0x80040400u)    // a UPnP SOAP fault

struct ICpDevice;
struct ICpDeviceList;
struct ICpServiceList;
struct ICpService;
struct ICpActionResult;
struct ICpHeaderSet;
struct ICpNetworkInfo;
struct ICpDeviceDetail;

#define TEVDS_CP_RESERVED(slot) \
  virtual HRESULT STDMETHODCALLTYPE Reserved##slot() { return E_NOTIMPL; }

// The device finder: searches, looks devices up and fetches them by URL.
struct ICpFinder : public IDispatch {
  TEVDS_CP_RESERVED(7)
  // Starts an asynchronous search for `target` (an SSDP search target such as
  // "upnp:rootdevice"); devices are then reported through the finder's events.
  virtual HRESULT STDMETHODCALLTYPE BeginSearch(BSTR target) = 0;  // slot 8
  // Sends the search of the running BeginSearch once more.
  virtual HRESULT STDMETHODCALLTYPE SearchAgain() = 0;  // slot 9
  // Ends the search; no event follows once it has returned.
  virtual HRESULT STDMETHODCALLTYPE EndSearch() = 0;  // slot 10
  TEVDS_CP_RESERVED(11)
  // The device found by the running search whose root UDN is `udn`.
  virtual HRESULT STDMETHODCALLTYPE LookupDevice(BSTR udn, ICpDevice** device) = 0;  // 12
  // Loads the root device described at `url`, independently of any search.
  virtual HRESULT STDMETHODCALLTYPE FetchDevice(BSTR url, ICpDevice** device) = 0;  // 13
  // The two header sets whose headers the component sends with its requests.
  virtual HRESULT STDMETHODCALLTYPE GetHeaderSetA(ICpHeaderSet** headers) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE GetHeaderSetB(ICpHeaderSet** headers) = 0;  // 15
  TEVDS_CP_RESERVED(16)
  TEVDS_CP_RESERVED(17)
  // The time-out of the finder's requests to devices, in milliseconds.
  virtual HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) = 0;  // 18
};

// A set of HTTP headers that the component adds to its requests.
struct ICpHeaderSet : public IDispatch {
  TEVDS_CP_RESERVED(7)
  TEVDS_CP_RESERVED(8)
  TEVDS_CP_RESERVED(9)
  // Adds the header `name` with `value`, replacing a header of that name.
  virtual HRESULT STDMETHODCALLTYPE SetHeader(BSTR name, BSTR value) = 0;  // slot 10
};

struct ICpDevice : public IDispatch {
  TEVDS_CP_RESERVED(7)
  virtual HRESULT STDMETHODCALLTYPE GetFlagA(VARIANT_BOOL* flag) = 0;  // slot 8
  TEVDS_CP_RESERVED(9)
  TEVDS_CP_RESERVED(10)
  TEVDS_CP_RESERVED(11)
  TEVDS_CP_RESERVED(12)
  virtual HRESULT STDMETHODCALLTYPE GetEmbeddedDevices(ICpDeviceList** devices) = 0;  // 13
  TEVDS_CP_RESERVED(14)
  TEVDS_CP_RESERVED(15)
  virtual HRESULT STDMETHODCALLTYPE GetUdn(BSTR* udn) = 0;                    // slot 16
  virtual HRESULT STDMETHODCALLTYPE GetFriendlyName(BSTR* friendlyName) = 0;  // slot 17
  TEVDS_CP_RESERVED(18)
  virtual HRESULT STDMETHODCALLTYPE GetDeviceType(BSTR* deviceType) = 0;  // slot 19
  TEVDS_CP_RESERVED(20)
  TEVDS_CP_RESERVED(21)
  TEVDS_CP_RESERVED(22)
  virtual HRESULT STDMETHODCALLTYPE GetProductName(BSTR* productName) = 0;  // slot 23
  TEVDS_CP_RESERVED(24)
  TEVDS_CP_RESERVED(25)
  TEVDS_CP_RESERVED(26)
  TEVDS_CP_RESERVED(27)
  TEVDS_CP_RESERVED(28)
  TEVDS_CP_RESERVED(29)
  virtual HRESULT STDMETHODCALLTYPE GetServiceList(ICpServiceList** services) = 0;  // 30
  virtual HRESULT STDMETHODCALLTYPE GetDescriptionUrl(BSTR* url) = 0;               // 31
  virtual HRESULT STDMETHODCALLTYPE GetNetworkInfo(ICpNetworkInfo** info) = 0;      // 32
  virtual HRESULT STDMETHODCALLTYPE GetDeviceDetail(ICpDeviceDetail** detail) = 0;  // 33
  virtual HRESULT STDMETHODCALLTYPE GetFlagB(VARIANT_BOOL* flag) = 0;               // 34
};

// A list of devices; GetAt takes a VT_I4 index from 0.
struct ICpDeviceList : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, ICpDevice** device) = 0;  // slot 7
  TEVDS_CP_RESERVED(8)
  virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;  // slot 9
};

// A list of services; GetAt takes a VT_I4 index from 0.
struct ICpServiceList : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, ICpService** service) = 0;  // 7
  TEVDS_CP_RESERVED(8)
  virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;  // slot 9
};

struct ICpNetworkInfo : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) = 0;  // slot 7
  TEVDS_CP_RESERVED(8)
  virtual HRESULT STDMETHODCALLTYPE GetMacAddress(BSTR* address) = 0;  // slot 9
};

struct ICpDeviceDetail : public IDispatch {
  TEVDS_CP_RESERVED(7)
  TEVDS_CP_RESERVED(8)
  TEVDS_CP_RESERVED(9)
  TEVDS_CP_RESERVED(10)
  TEVDS_CP_RESERVED(11)
  virtual HRESULT STDMETHODCALLTYPE GetDetailCode(BSTR* code) = 0;  // slot 12
};

struct ICpService : public IDispatch {
  TEVDS_CP_RESERVED(7)
  virtual HRESULT STDMETHODCALLTYPE GetServiceType(BSTR* serviceType) = 0;  // slot 8
  TEVDS_CP_RESERVED(9)
  TEVDS_CP_RESERVED(10)
  TEVDS_CP_RESERVED(11)
  TEVDS_CP_RESERVED(12)
  TEVDS_CP_RESERVED(13)
  TEVDS_CP_RESERVED(14)
  TEVDS_CP_RESERVED(15)
  // Invokes the action `name` with the in-arguments `in` (VT_EMPTY: none). On a
  // failure the HRESULT is one of the CP_E_* codes and the calling thread's error
  // object may carry the detail (see above).
  virtual HRESULT STDMETHODCALLTYPE CallAction(BSTR name, VARIANT in,
                                               ICpActionResult** result) = 0;  // slot 16
  TEVDS_CP_RESERVED(17)
  TEVDS_CP_RESERVED(18)
  TEVDS_CP_RESERVED(19)
  TEVDS_CP_RESERVED(20)
  // The time-out of this service's action calls, in milliseconds.
  virtual HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) = 0;  // slot 21
};

struct ICpActionResult : public IDispatch {
  // The out-argument named by `name` (a VT_BSTR); its value in *value, which the
  // caller clears. Fails when there is no such argument.
  virtual HRESULT STDMETHODCALLTYPE GetOutArgument(VARIANT name, VARIANT* value) = 0;  // 7
};

#undef TEVDS_CP_RESERVED

#endif  // TEVDS_UPNP_UPNPCPLIB_H_
