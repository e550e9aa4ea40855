#include "engine/Diagnostics.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <set>

#include "platform/RegistryText.h"

namespace {

std::atomic<bool> enabled{false};
std::atomic<bool> warningsEnabled{false};

void Say(const std::wstring& line) { OutputDebugStringW((line + L"\n").c_str()); }

std::mutex& ReportedLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::set<std::wstring>& Reported() {
  static std::set<std::wstring>* reported = new std::set<std::wstring>();
  return *reported;
}

}  // namespace

void Diagnostics::BeginSearch() {
  enabled = DiagnosticsOutputOn();
  warningsEnabled = DiagnosticsWarningsOn();
  std::lock_guard<std::mutex> hold(ReportedLock());
  Reported().clear();
}

bool Diagnostics::Enabled() { return enabled; }

bool Diagnostics::WarningsEnabled() { return warningsEnabled; }

void Diagnostics::Report(const std::wstring& text) {
  if (!enabled) return;
  try {
    Say(L"tevds: " + text);
  } catch (...) {
  }
}

void Diagnostics::Warn(const std::wstring& text) {
  if (!warningsEnabled) return;
  try {
    Say(L"tevds: warning: " + text);
  } catch (...) {
  }
}

void Diagnostics::ReportOnce(const std::wstring& key, const std::wstring& text) {
  if (!enabled) return;
  try {
    {
      std::lock_guard<std::mutex> hold(ReportedLock());
      if (!Reported().insert(key).second) return;
    }
    Report(text);
  } catch (...) {
  }
}

std::wstring Diagnostics::Code(long result) {
  wchar_t text[16];
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFul);
  return text;
}
