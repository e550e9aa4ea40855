// Diagnostics: the library's one channel for saying what the host never hears
// through its callbacks: why a search does nothing or stops on its own (no component
// registered, a finder that cannot be created or cannot search, a database that
// cannot be opened or lacks its tables, a setting of the wrong type), and, as
// warnings, every change of the database that could not be stored
// (engine/ChangeWarning.h).
//
// Off by default. The host turns it on in its set-up: the value "Output" (REG_SZ) of
// HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics (platform/HostSetupKeys.h), read when
// a search starts; anything but absent, empty or "off" turns it on, and "Level"
// "warnings" beside it keeps it to the warnings. Each message is one line
// "tevds: ..." handed to OutputDebugStringW: on Windows the debugger's output, on
// Linux standard error, the system log or a descriptor of the host's, as that value
// says. When off, a message costs one test of a flag, and messages are made only
// where something went wrong.
//
// Thread safe: any thread of the library may report.
#ifndef TEVDS_ENGINE_DIAGNOSTICS_H_
#define TEVDS_ENGINE_DIAGNOSTICS_H_

#include <string>

class Diagnostics {
 public:
  // At each search start: reads whether diagnostics are on, and forgets what was
  // reported once (ReportOnce) in the search before.
  static void BeginSearch();
  // Whether everything is said; whether the warnings are (also at the level
  // "warnings").
  static bool Enabled();
  static bool WarningsEnabled();

  // Says `text` (without the "tevds: " in front), when diagnostics are on.
  static void Report(const std::wstring& text);
  // As Report, but once per search for each `key`, for a fault that every work
  // item would meet again.
  static void ReportOnce(const std::wstring& key, const std::wstring& text);
  // Says `text` as a warning, "tevds: warning: " in front, when warnings are on.
  static void Warn(const std::wstring& text);

  // The text of a failed HRESULT, "0x80040154".
  static std::wstring Code(long result);
};

#endif  // TEVDS_ENGINE_DIAGNOSTICS_H_
