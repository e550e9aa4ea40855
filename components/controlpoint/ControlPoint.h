// The UPnP control-point component, as the code inside the project sees it: its
// registration (ControlPointRegistration.h, the header hosts include) and the codes
// it returns.
//
// The component implements the interfaces of upnp/UPnPCPLib.h over GUPnP 1.6 (GSSDP
// for SSDP, libsoup 3 for HTTP, libxml2): the device finder with its connection
// point and events, and the device, service, list, header-set, network-info,
// device-detail and action-result objects it hands out.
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
// Every URL a device gives (its LOCATION, URLBase and control URLs) is used only when
// it is an http URL whose host is an address on the network of the interface that
// heard the device (loopback only for what was heard on loopback; see DeviceUrl); a
// device naming another place is left out, an action call to such a control URL
// fails, and a redirect is followed only to a URL that passes the same check.
// Descriptions and the answers to action calls are read within a size limit and a
// time-out, error bodies are never read (DeviceRequest), and no host or SSDP sender
// takes more than its share of connections or of the devices tracked
// (ComponentLimits). Header values holding CR or LF are
// refused (E_INVALIDARG).
//
// Settings (HKEY_LOCAL_MACHINE, read at each finder's creation):
//   SOFTWARE\tevds\ControlPoint  "Interfaces" (REG_SZ)  comma-separated names of the
//   network interfaces to search on, e.g. "eth0,wlan0"; absent or empty: every
//   interface that is up. "IPv6" (REG_DWORD) 1: their IPv6 link-local and unique local
//   addresses too (CpContexts).
//   The same key, REG_DWORD values: the bounds of ComponentLimits.h
//   (MaxDescriptionBytes, MaxActionAnswerBytes, ParallelFetches, FetchesPerHost,
//   FetchesPerSource, QueuedFetchesPerSource, ParallelConnects, ConnectMilliseconds,
//   NewDevicesPerSecond, NewDeviceBurst, DevicesPerSource, MaxDevices,
//   MaxUnconfirmedDevices).
//   SOFTWARE\tevds\Diagnostics  "Output": the warnings of GLib, GUPnP and libxml2 on
//   the component thread go to the diagnostics output when it is on, and are dropped
//   otherwise (broken devices would flood the log); see QuietLog.h.
// ControlPointRegistration.h tells hosts the same; platform/HostSetupKeys.h holds the
// host's keys.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_

#include "components/controlpoint/ControlPointRegistration.h"
#include "platform/Platform.h"

// LookupDevice's result when the running search knows no root device of that UDN
// (HRESULT_FROM_WIN32(ERROR_NOT_FOUND)).
#define CP_E_DEVICE_NOT_FOUND ((HRESULT)0x80070490u)

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CONTROLPOINT_H_
