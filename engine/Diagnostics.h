// Diagnostics: the channel through which one engine says what its host never hears
// through the callbacks: why its search does nothing or stops on its own (no
// component registered, a finder that cannot be created or cannot search, a database
// that cannot be opened or lacks its tables, a setting of the wrong type), and, as
// warnings, every change of the database that could not be stored
// (engine/ChangeWarning.h).
//
// Each engine has its own (DeviceSearcherImplBase::diagnostics): the switch and the
// lines already said belong to its searches, so two searchers of one host neither
// silence nor repeat each other's lines, nor change each other's level.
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
// Thread safe: any thread of the engine may report.
#ifndef TEVDS_ENGINE_DIAGNOSTICS_H_
#define TEVDS_ENGINE_DIAGNOSTICS_H_

#include <atomic>
#include <set>
#include <string>

#include "engine/initCSLock.h"
#include "platform/ThreadSafety.h"

class Diagnostics {
 public:
  // Off until the first BeginSearch.
  Diagnostics();
  virtual ~Diagnostics() = default;
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // At each search start: reads whether diagnostics are on, and forgets what was
  // reported once (ReportOnce) in the search before.
  void BeginSearch();
  // Whether everything is said; whether the warnings are (also at the level
  // "warnings").
  bool Enabled() const;
  bool WarningsEnabled() const;

  // Says `text` (without the "tevds: " in front), when diagnostics are on.
  void Report(const std::wstring& text) const;
  // As Report, but once per search for each `key`, for a fault that every work
  // item would meet again.
  void ReportOnce(const std::wstring& key, const std::wstring& text);
  // Says `text` as a warning, "tevds: warning: " in front, when warnings are on.
  void Warn(const std::wstring& text) const;

  // The text of a failed HRESULT, "0x80040154".
  static std::wstring Code(long result);

  // For code that has no engine at hand (the settings reader): the diagnostics of the
  // engine whose thread is running, null on a thread of no engine. An engine's
  // threads name their engine's diagnostics with a ThreadScope for their whole life.
  static Diagnostics* OfThisThread();

  // While it lives, OfThisThread() on the thread that made it is `diagnostics`; then
  // what it was before.
  class ThreadScope {
   public:
    explicit ThreadScope(Diagnostics* diagnostics);
    virtual ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

   private:
    Diagnostics* const previous_;
  };

 private:
  std::atomic<bool> enabled_;
  std::atomic<bool> warningsEnabled_;
  initCSLock reportedLock_;
  std::set<std::wstring> reported_ GUARDED_BY(reportedLock_);
};

#endif  // TEVDS_ENGINE_DIAGNOSTICS_H_
