/*
 * Adds one-shot actions to the recorder's callbacks. Each callback records first, then takes a due
 * action out of its member under mutex_ and runs it unlocked on the calling thread. An action
 * still waiting in afterStatement_ holds back the one for busy tries.
 */
#include "tests/support/recorders/StatementTrigger.h"

#include <utility>

void StatementTrigger::AfterStatement(const std::wstring& prefix, std::function<void()> action) {
  std::lock_guard<std::mutex> hold(mutex_);
  prefix_ = prefix;
  afterStatement_ = std::move(action);
}

void StatementTrigger::AtBusyTry(std::function<void()> action) {
  std::lock_guard<std::mutex> hold(mutex_);
  atBusyTry_ = std::move(action);
}

bool StatementTrigger::Fired() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return fired_;
}

void StatementTrigger::OnStatement(const std::wstring& text, bool succeeded, int32_t result) {
  StatementRecorder::OnStatement(text, succeeded, result);
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!afterStatement_ || text.compare(0, prefix_.size(), prefix_) != 0) return;
    // Emptying the member before the call makes the action run once, even if it runs statements
    // that report back here. The explicit nullptr is needed because a moved-from std::function has
    // an unspecified state.
    action = std::move(afterStatement_);
    afterStatement_ = nullptr;
  }
  action();
  // Set only when the action has returned, so a true Fired() means that its work is done.
  std::lock_guard<std::mutex> hold(mutex_);
  fired_ = true;
}

void StatementTrigger::OnBusy(const std::wstring& text, long tries, int32_t result) {
  StatementRecorder::OnBusy(text, tries, result);
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!atBusyTry_ || afterStatement_) return;
    action = std::move(atBusyTry_);
    atBusyTry_ = nullptr;
  }
  action();
}
