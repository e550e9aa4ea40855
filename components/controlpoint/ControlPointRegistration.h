/* The registration of tevds's UPnP control-point component in a host process.
 *
 * On Windows the control point is a COM server that the system finds through its
 * registry entries. On Linux a host registers the component (libtevds_controlpoint)
 * in its own process, once, before its first search, and revokes it after its last
 * one:
 *
 *   uint32_t cookie = 0;
 *   if (CpRegisterComponent(&cookie) != 0) ...;   // before DeviceSearcher::StartSearch
 *   ...                                          // the searches
 *   CpRevokeComponent(cookie);                   // after the last StopSearch
 *
 * Without a registration a search finds nothing: the library cannot create its
 * device finder (it says so when its diagnostics are on; see DeviceSearcher.h).
 *
 * The component's settings are values of the settings file (on Linux the .reg file
 * named by TEVDS_REGISTRY_FILE, by default /etc/tevds/registry.reg), read when a
 * search starts:
 *   HKEY_LOCAL_MACHINE\SOFTWARE\tevds\ControlPoint
 *     "Interfaces"  REG_SZ  network interfaces to search on, comma-separated
 *                           ("eth0,wlan0"); absent or empty: every one that is up.
 *     "IPv6"        REG_DWORD  1: their IPv6 link-local and unique local addresses
 *                           too; absent or 0: IPv4 only.
 *     and the bounds of the component (MaxDevices, ...; `tevds settings` lists them).
 *   HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics
 *     "Output"      REG_SZ  "stderr" or "syslog": the component's own warnings (and
 *                           those of GLib, GUPnP and libxml2 on its thread) go there
 *                           with the library's; absent or "off": they are dropped.
 *
 * Plain C types only; nothing of the Win32 layer is declared here.
 */
#ifndef TEVDS_CONTROLPOINT_REGISTRATION_H_
#define TEVDS_CONTROLPOINT_REGISTRATION_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(TEVDS_BUILDING_CONTROLPOINT)
#define TEVDS_CP_API __declspec(dllexport)
#else
#define TEVDS_CP_API __declspec(dllimport)
#endif
#else
#define TEVDS_CP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the component's class object in this process, so that the library can
 * create its device finder. 0 and a cookie for CpRevokeComponent; otherwise a
 * negative COM error code (HRESULT): -2147467261 (E_POINTER) for a null `cookie`,
 * -2147024882 (E_OUTOFMEMORY). While a registration is in place already, another one
 * changes nothing: 0 with a cookie of 0. Any thread: the registration belongs to
 * the process's multithreaded apartment (MTA), where the library's worker creates
 * its finder, and keeps the MTA alive until it is revoked, whatever apartment the
 * calling thread is in (a GUI host's single-threaded main thread too). */
TEVDS_CP_API int CpRegisterComponent(uint32_t* cookie);

/* Removes the registration made under `cookie`. Finders already created live on.
 * 0, or -2147024809 (E_INVALIDARG) for an unknown cookie. Any thread. */
TEVDS_CP_API int CpRevokeComponent(uint32_t cookie);

#ifdef __cplusplus
}
#endif

#endif /* TEVDS_CONTROLPOINT_REGISTRATION_H_ */
