#include "engine/Diagnostics.h"

#include <stdio.h>

#include "engine/CSLock.h"
#include "platform/RegistryText.h"

namespace {

// A plain pointer: no constructor or destructor runs per thread.
thread_local Diagnostics* threadDiagnostics = nullptr;

void Say(const std::wstring& line) { OutputDebugStringW((line + L"\n").c_str()); }

}  // namespace

Diagnostics::Diagnostics() : enabled_(false), warningsEnabled_(false) {}

void Diagnostics::BeginSearch() {
  enabled_ = DiagnosticsOutputOn();
  warningsEnabled_ = DiagnosticsWarningsOn();
  CSLock hold(&reportedLock_);
  reported_.clear();
}

bool Diagnostics::Enabled() const { return enabled_; }

bool Diagnostics::WarningsEnabled() const { return warningsEnabled_; }

void Diagnostics::Report(const std::wstring& text) const {
  if (!enabled_) return;
  try {
    Say(L"tevds: " + text);
  } catch (...) {
  }
}

void Diagnostics::Warn(const std::wstring& text) const {
  if (!warningsEnabled_) return;
  try {
    Say(L"tevds: warning: " + text);
  } catch (...) {
  }
}

void Diagnostics::ReportOnce(const std::wstring& key, const std::wstring& text) {
  if (!enabled_) return;
  try {
    {
      CSLock hold(&reportedLock_);
      if (!reported_.insert(key).second) return;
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

Diagnostics* Diagnostics::OfThisThread() { return threadDiagnostics; }

Diagnostics::ThreadScope::ThreadScope(Diagnostics* diagnostics) : previous_(threadDiagnostics) {
  threadDiagnostics = diagnostics;
}

Diagnostics::ThreadScope::~ThreadScope() { threadDiagnostics = previous_; }
