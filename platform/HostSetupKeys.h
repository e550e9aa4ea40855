// Where a host's set-up lives in the registry of the local machine, beside the
// library's own settings (engine/Settings.h): the values that the two components,
// the library's diagnostics and the tevds command read. On Linux the registry is the
// .reg file named by TEVDS_REGISTRY_FILE (platform/linux/Win32.h).
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Database
//     "Path"        REG_SZ     the database file; default /var/lib/tevds/tevds.db
//   HKEY_LOCAL_MACHINE\SOFTWARE\tevds\ControlPoint
//     "Interfaces"  REG_SZ     network interfaces to search on, comma-separated;
//                              default: every interface that is up
//     "IPv6"        REG_DWORD  1: search on the interfaces' IPv6 link-local and
//                              unique local addresses too; default 0: IPv4 only
//     "SearchInterval" REG_DWORD  seconds between the component's own searches;
//                              0: none; default 30
//   HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics
//     "Output"      REG_SZ     where the library says why a search does nothing and
//                              which changes it could not store: "stderr",
//                              "syslog" or "fd:N" (Linux: the open file descriptor
//                              N, which the host reads), "debugger"
//                              (OutputDebugStringW; on Linux standard error);
//                              default "off"
//     "Level"       REG_SZ     "warnings": only the changes not stored are said;
//                              default (anything else): everything
#ifndef TEVDS_PLATFORM_HOSTSETUPKEYS_H_
#define TEVDS_PLATFORM_HOSTSETUPKEYS_H_

namespace host_setup {

// On Linux: the environment variable that names the registry file, and the file
// read when it is not set or empty.
inline constexpr char RegistryFileVariable[] = "TEVDS_REGISTRY_FILE";
inline constexpr char DefaultRegistryFile[] = "/etc/tevds/registry.reg";

inline constexpr wchar_t DatabaseKey[] = L"SOFTWARE\\tevds\\Database";
inline constexpr wchar_t DatabasePath[] = L"Path";
inline constexpr char DefaultDatabasePath[] = "/var/lib/tevds/tevds.db";

inline constexpr wchar_t ControlPointKey[] = L"SOFTWARE\\tevds\\ControlPoint";
inline constexpr wchar_t Interfaces[] = L"Interfaces";
inline constexpr wchar_t Ipv6[] = L"IPv6";
inline constexpr wchar_t SearchInterval[] = L"SearchInterval";
// Why 30: components/controlpoint/SearchIntervalSetting.h.
inline constexpr unsigned DefaultSearchIntervalSeconds = 30;

inline constexpr wchar_t DiagnosticsKey[] = L"SOFTWARE\\tevds\\Diagnostics";
inline constexpr wchar_t DiagnosticsOutput[] = L"Output";
inline constexpr wchar_t DiagnosticsLevel[] = L"Level";
inline constexpr wchar_t DiagnosticsWarningsOnly[] = L"warnings";

}  // namespace host_setup

#endif  // TEVDS_PLATFORM_HOSTSETUPKEYS_H_
