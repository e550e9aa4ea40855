#include "tracking/ChangeAttempts.h"

#include <stdio.h>

#include <algorithm>

#include "db/ResultText.h"
#include "engine/Diagnostics.h"
#include "tracking/HandlerSteps.h"

namespace {

// SQLite's results for a database that another connection keeps busy or locked.
const int32_t ResultBusy = 5;
const int32_t ResultLocked = 6;

// With dbri 0 the steps would follow each other without pause for as long as the
// lock lasts.
const int32_t MinimumPause = 10;

std::wstring SecondsText(std::chrono::steady_clock::duration taken) {
  wchar_t text[32];
  swprintf(text, 32, L"%.1f s", std::chrono::duration<double>(taken).count());
  return text;
}

}  // namespace

ChangeAttempts::ChangeAttempts(const DeviceSearcherImplBase& engine, ChangeWarning::Kind kind,
                               std::wstring udn, std::wstring subject)
    : engine_(engine), kind_(kind), udn_(std::move(udn)), subject_(std::move(subject)) {}

bool ChangeAttempts::Store(const std::function<int32_t()>& step) {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  for (bool waited = false;; waited = true) {
    refusal_ = step();
    if (refusal_ == 0) {
      if (waited) {
        Warn(ChangeWarning::StoredLate, SecondsText(std::chrono::steady_clock::now() - start));
      }
      return true;
    }
    stopped_ = refusal_ == Stopped || (Busy() && StopRequested(engine_));
    if (stopped_ || !Busy() || engine_.stopEvent == nullptr) return false;
    if (!waited) Warn(ChangeWarning::NotStoredYet, NotStoredYetDetail());
    if (!WaitBeforeNextStep()) {
      stopped_ = true;
      return false;
    }
  }
}

// A change that the stop cut off between its statements was refused by nobody: the
// database took every statement it was given, and the device is recorded when the
// next search hears it.
void ChangeAttempts::WarnNotStored(const std::wstring& udn) const {
  if (refusal_ == Stopped) return;
  WarnOf(L"", udn, ChangeWarning::NotStored, NotStoredDetail());
}

void ChangeAttempts::WarnNotStored() const {
  if (refusal_ == Stopped) return;
  Warn(ChangeWarning::NotStored, NotStoredDetail());
}

void ChangeAttempts::WarnRefused(int32_t refusal) {
  refusal_ = refusal;
  stopped_ = false;
  WarnNotStored();
}

bool ChangeAttempts::Busy() const { return refusal_ == ResultBusy || refusal_ == ResultLocked; }

// A wait that fails would turn the pauses into a busy loop: it ends the tries.
bool ChangeAttempts::WaitBeforeNextStep() const {
  const DWORD pause = static_cast<DWORD>(std::max(engine_.dbRetryInterval, MinimumPause));
  return WaitForSingleObject(engine_.stopEvent, pause) == WAIT_TIMEOUT;
}

void ChangeAttempts::Warn(ChangeWarning::State state, const std::wstring& detail) const {
  WarnOf(subject_, udn_, state, detail);
}

void ChangeAttempts::WarnOf(const std::wstring& subject, const std::wstring& udn,
                            ChangeWarning::State state, const std::wstring& detail) const {
  if (!engine_.diagnostics.WarningsEnabled()) return;
  if (!subject.empty()) {
    engine_.diagnostics.Warn(ChangeWarning::Text(subject, state, detail));
    return;
  }
  ChangeWarning warning;
  warning.kind = kind_;
  warning.state = state;
  warning.udn = udn;
  warning.detail = detail;
  engine_.diagnostics.Warn(warning.Text());
}

std::wstring ChangeAttempts::NotStoredYetDetail() const {
  const int32_t tries = std::max(engine_.dbRetryCount, 0) + 1;
  return ResultText(refusal_) + L" after " + std::to_wstring(tries) +
         (tries == 1
              ? L" try"
              : L" tries " + std::to_wstring(std::max(engine_.dbRetryInterval, 0)) + L" ms apart") +
         L"; it is tried again until it is stored or the search stops";
}

std::wstring ChangeAttempts::NotStoredDetail() const {
  if (stopped_) return ResultText(refusal_) + L" until the search stopped";
  return ResultText(refusal_);
}
