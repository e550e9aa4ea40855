// HostCallRecorder: a host callback object (_IDeviceSearcherEvent) that records every
// callback, in the order they came, as one line of text:
//   added <udn>   updated <udn>   removed <udn>   expired <udn>   checked <udn>
// together with the thread that made it.
//
// A hook set with SetHook runs after each callback is recorded, on the thread that
// made the callback and with no lock of the host held, so a test can block the
// library's worker inside a callback.
//
// Thread safe; the accessors return copies.
#ifndef TEVDS_TESTS_SUPPORT_RECORDERS_HOSTCALLRECORDER_H_
#define TEVDS_TESTS_SUPPORT_RECORDERS_HOSTCALLRECORDER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/IDeviceSearcherEvent.h"

class HostCallRecorder : public _IDeviceSearcherEvent {
 public:
  using Hook = std::function<void(const std::wstring& call)>;

  HostCallRecorder() = default;
  virtual ~HostCallRecorder() = default;
  HostCallRecorder(const HostCallRecorder&) = delete;
  HostCallRecorder& operator=(const HostCallRecorder&) = delete;

  void OnDeviceAdded(const wchar_t* udn) override { Record(L"added ", udn); }
  void OnDeviceUpdated(const wchar_t* udn) override { Record(L"updated ", udn); }
  void OnDeviceRemoved(const wchar_t* udn) override { Record(L"removed ", udn); }
  void OnDeviceExpired(const wchar_t* udn) override { Record(L"expired ", udn); }
  void OnConnectionChecked(const wchar_t* udn) override { Record(L"checked ", udn); }

  // The callbacks so far.
  std::vector<std::wstring> Calls() const;
  size_t CallCount() const;
  // The threads that made them, in the same order.
  std::vector<std::thread::id> Threads() const;
  // Waits until at least `count` callbacks were recorded: true, or false after
  // `timeout`.
  bool WaitForCallCount(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until `call` (say "added uuid:a") was recorded: true, or false after
  // `timeout`.
  bool WaitForCall(const std::wstring& call, std::chrono::milliseconds timeout) const;
  // Forgets the callbacks recorded so far.
  void Clear();
  // Runs `hook` after every later callback (an empty hook: none).
  void SetHook(Hook hook);

 private:
  void Record(const wchar_t* kind, const wchar_t* udn);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::wstring> calls_;
  std::vector<std::thread::id> threads_;
  Hook hook_;
};

#endif  // TEVDS_TESTS_SUPPORT_RECORDERS_HOSTCALLRECORDER_H_
