// The UPnP control-point component: the public face of libtevds_controlpoint.
//
// The component implements the interfaces of upnp/UPnPCPLib.h over GUPnP 1.6 (GSSDP
// for SSDP, libsoup 3 for HTTP, libxml2): the device finder with its connection
// point and events, and the device, service, list, header-set, network-info,
// device-detail and action-result objects it hands out. On Windows such a component
// is a registered COM server; here the host registers it in the process before the
// library asks for it, from the multithreaded apartment (MTA):
//
//   CoInitializeEx(nullptr, COINIT_MULTITHREADED);
//   DWORD cookie = 0;
//   CpRegisterComponent(&cookie);       // before DeviceSearcher::StartSearch
//   ...                                 // CoCreateInstance(CLSID_CpFinder, ...) works
//   CpRevokeComponent(cookie);          // after the last search has stopped
//   CoUninitialize();
//
// Apartments: as on Windows, a class registration belongs to the apartment of the
// thread that makes it, and the library's worker creates the finder in the MTA. A
// registration made in a single-threaded apartment (a GUI host's main thread, say)
// is never found by the worker: the search then finds nothing. A registration made
// in the MTA ends when the MTA's last thread leaves it, so the registering thread
// stays in the MTA until it has revoked the registration.
//
// Threads: the component runs GLib on one component thread, shared by every finder
// and started with the first one. Every interface call from another thread is
// carried out on that thread and waits for its result; events (DeviceAppeared,
// DeviceDisappeared) are raised on it. The thread ends when the last finder and the
// last object handed out are released.
//
// Meanings chosen by this component (the interfaces leave them open):
//   ICpDevice::GetProductName     the description's modelName.
//   ICpDevice::GetFlagA           VARIANT_TRUE when the device declares a DLNA device
//                                 class (dlna:X_DLNADOC).
//   ICpDevice::GetFlagB           VARIANT_FALSE for every device.
//   ICpDeviceDetail::GetDetailCode the empty text for every device.
//   ICpNetworkInfo                IP: the host of the description URL; MAC: its entry
//                                 in the kernel neighbour table, empty when absent.
//   ICpFinder::GetHeaderSetA      HTTP headers of the finder's requests.
//   ICpFinder::GetHeaderSetB      SSDP headers of the finder's M-SEARCHes.
//   Time-outs                     milliseconds (finder: description fetches; service:
//                                 action calls), 10000 by default.
//   CallAction / FetchDevice      fail with the CP_E_* codes of UPnPCPLib.h and set the
//                                 calling thread's error object (for CP_E_HTTP_STATUS
//                                 the status, for CP_E_UPNP_FAULT the errorCode as its
//                                 source text).
// Only http:// description URLs are fetched, and header values holding CR or LF are
// refused (E_INVALIDARG).
//
// Settings:
//   Registry (HKEY_LOCAL_MACHINE, read at each finder's creation):
//     SOFTWARE\tevds\ControlPoint  "Interfaces" (REG_SZ)  comma-separated names of the
//     network interfaces to search on, e.g. "eth0,wlan0"; absent or empty: every
//     IPv4 interface that is up.
//   Environment:
//     TEVDS_CP_VERBOSE  when set and not empty, the warnings of GLib, GUPnP and
//                       libxml2 on the component threads are printed (by default
//                       they are dropped: broken devices would flood the log).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_

#include "platform/Platform.h"

// LookupDevice's result when the running search knows no root device of that UDN
// (HRESULT_FROM_WIN32(ERROR_NOT_FOUND)).
#define CP_E_DEVICE_NOT_FOUND ((HRESULT)0x80070490u)

extern "C" {

// Registers the component's class object for CLSID_CpFinder in this process, so that
// CoCreateInstance creates finders. S_OK and a cookie for CpRevokeComponent;
// E_POINTER for a null `cookie`; E_OUTOFMEMORY. While a finder class is registered in
// the MTA already (by an earlier call, say) nothing changes: S_OK with a cookie of 0
// (see CoRegisterClassObject). Call it on a thread of the MTA (CO_E_NOTINITIALIZED
// outside any apartment); the registration belongs to the MTA.
HRESULT CpRegisterComponent(DWORD* cookie);

// Removes the registration made under `cookie`, from a thread of the MTA. Finders
// already created live on. S_OK, E_INVALIDARG for an unknown cookie, or
// RPC_E_WRONG_THREAD from another apartment.
HRESULT CpRevokeComponent(DWORD cookie);

}  // extern "C"

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_
