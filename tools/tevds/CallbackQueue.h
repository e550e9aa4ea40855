// CallbackQueue: the tool's _IDeviceSearcherEvent. Each callback is queued with its
// time (a SearchEvent), so that the worker thread is held up as little as possible; the tool's main
// thread takes the events out and prints them. The library's diagnostics lines are queued
// among them (Say), so that they are printed in the order they came.
//
// Callbacks come on the library's worker thread; Interrupt comes from the signal
// thread; Wait is for one other thread. All may run at once.
#ifndef TEVDS_TOOLS_TEVDS_CALLBACKQUEUE_H_
#define TEVDS_TOOLS_TEVDS_CALLBACKQUEUE_H_

#include <chrono>
#include <string>
#include <vector>

#include "api/IDeviceSearcherEvent.h"
#include "platform/Mutex.h"

// One callback of the library, as the tool received it, or one line of its
// diagnostics (Said).
struct SearchEvent {
  enum Kind { Added, Updated, Removed, Expired, Checked, Said };

  std::chrono::system_clock::time_point time;
  Kind kind;
  std::string udn;   // UTF-8; empty for Said
  std::string text;  // Said: the line, without its newline
};

class CallbackQueue final : public _IDeviceSearcherEvent {
 public:
  void OnDeviceAdded(const wchar_t* udn) override;
  void OnDeviceUpdated(const wchar_t* udn) override;
  void OnDeviceRemoved(const wchar_t* udn) override;
  void OnDeviceExpired(const wchar_t* udn) override;
  void OnConnectionChecked(const wchar_t* udn) override;

  // Queues a line of the library's diagnostics. Any thread.
  void Say(std::string line);

  // Ends the current and every later Wait at once; the first `signal` given is kept
  // for Signal() (SIGPIPE: standard output was closed).
  void Interrupt(int signal) EXCLUDES(mutex_);
  // Waits until an event is queued, Interrupt was called, or `until` has passed;
  // then hands out every queued event, oldest first (possibly none).
  std::vector<SearchEvent> Wait(std::chrono::steady_clock::time_point until) EXCLUDES(mutex_);
  // Hands out the queued events without waiting.
  std::vector<SearchEvent> Take() EXCLUDES(mutex_);
  // The signal given to Interrupt, or 0.
  int Signal() const EXCLUDES(mutex_);

 private:
  void Push(SearchEvent::Kind kind, const wchar_t* udn);
  void Queue(SearchEvent event) EXCLUDES(mutex_);

  mutable Mutex mutex_;
  ConditionVariable changed_;
  std::vector<SearchEvent> events_ GUARDED_BY(mutex_);
  int signal_ GUARDED_BY(mutex_) = 0;
};

#endif  // TEVDS_TOOLS_TEVDS_CALLBACKQUEUE_H_
