/*
 * Stores each host callback as text and wakes the tests waiting for it. Record appends the text
 * and the calling thread under one lock, so equal indexes in both lists belong to the same
 * callback. The waits check the whole list, including calls made before the wait began.
 */
#include "tests/support/recorders/HostCallRecorder.h"

#include <algorithm>

std::vector<std::wstring> HostCallRecorder::Calls() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

size_t HostCallRecorder::CallCount() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_.size();
}

std::vector<std::thread::id> HostCallRecorder::Threads() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return threads_;
}

bool HostCallRecorder::WaitForCallCount(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, timeout, [&] { return calls_.size() >= count; });
}

bool HostCallRecorder::WaitForCall(const std::wstring& call,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(
      hold, timeout, [&] { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); });
}

// Clears both lists together to keep their indexes matched; the hook stays set.
void HostCallRecorder::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  calls_.clear();
  threads_.clear();
}

void HostCallRecorder::SetHook(Hook hook) {
  std::lock_guard<std::mutex> hold(mutex_);
  hook_ = std::move(hook);
}

void HostCallRecorder::Record(const wchar_t* kind, const wchar_t* udn) {
  std::wstring call = std::wstring(kind) + (udn == nullptr ? L"<null>" : udn);
  Hook hook;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(call);
    threads_.push_back(std::this_thread::get_id());
    // Copied so that it can run after the lock is released: a hook may then block or call this
    // recorder's methods without a deadlock.
    hook = hook_;
    // Under the lock, so that a test that saw the call may destroy the recorder: this
    // call touches it no more.
    changed_.notify_all();
  }
  if (hook) hook(call);
}
