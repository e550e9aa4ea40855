#include "tools/tevds/CallbackQueue.h"

#include "platform/Utf8Text.h"

void CallbackQueue::OnDeviceAdded(const wchar_t* udn) { Push(SearchEvent::Added, udn); }

void CallbackQueue::OnDeviceUpdated(const wchar_t* udn) { Push(SearchEvent::Updated, udn); }

void CallbackQueue::OnDeviceRemoved(const wchar_t* udn) { Push(SearchEvent::Removed, udn); }

void CallbackQueue::OnDeviceExpired(const wchar_t* udn) { Push(SearchEvent::Expired, udn); }

void CallbackQueue::OnConnectionChecked(const wchar_t* udn) { Push(SearchEvent::Checked, udn); }

void CallbackQueue::Say(std::string line) {
  Queue({std::chrono::system_clock::now(), SearchEvent::Said, std::string(), std::move(line)});
}

void CallbackQueue::Interrupt(int signal) {
  MutexLock hold(&mutex_);
  if (signal_ == 0) signal_ = signal;
  changed_.NotifyAll();
}

std::vector<SearchEvent> CallbackQueue::Wait(std::chrono::steady_clock::time_point until) {
  MutexLock hold(&mutex_);
  while (events_.empty() && signal_ == 0 && changed_.WaitUntil(&mutex_, until)) {
  }
  std::vector<SearchEvent> events;
  events.swap(events_);
  return events;
}

std::vector<SearchEvent> CallbackQueue::Take() {
  MutexLock hold(&mutex_);
  std::vector<SearchEvent> events;
  events.swap(events_);
  return events;
}

int CallbackQueue::Signal() const {
  MutexLock hold(&mutex_);
  return signal_;
}

void CallbackQueue::Push(SearchEvent::Kind kind, const wchar_t* udn) {
  Queue({std::chrono::system_clock::now(), kind, ToUtf8(udn), std::string()});
}

void CallbackQueue::Queue(SearchEvent event) {
  MutexLock hold(&mutex_);
  events_.push_back(std::move(event));
  changed_.NotifyAll();
}
