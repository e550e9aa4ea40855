/*
 * Passes messages through an atomic flag set at each search start, with a mutex-guarded set of the
 * keys already reported. Reporting swallows its exceptions, so a failed message cannot end the
 * calling thread.
 */
#include "engine/Diagnostics.h"

#include <stdio.h>

#include <atomic>
#include <mutex>
#include <set>

#include "platform/RegistryText.h"

namespace {

std::atomic<bool> enabled{false};

// Never deleted, so a thread still reporting at process exit finds it alive.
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
  std::lock_guard<std::mutex> hold(ReportedLock());
  Reported().clear();
}

bool Diagnostics::Enabled() { return enabled; }

void Diagnostics::Report(const std::wstring& text) {
  if (!enabled) return;
  try {
    OutputDebugStringW((L"tevds: " + text + L"\n").c_str());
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
  // The mask matters where long has 64 bits: a sign-extended 0xFFFFFFFF80040154 still prints as
  // 0x80040154.
  swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFul);
  return text;
}
