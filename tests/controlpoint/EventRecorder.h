// EventRecorder: a sink for the finder's events (_IMrsUPnPDeviceFinderEvents) that
// records every Invoke and lets a test wait, bounded, for the events it expects.
//
// It answers QueryInterface for IUnknown, IDispatch and the events DIID, counts its
// references (a test checks they all come back), and records the DISPID, the
// argument count and types, and the UDN text (the first argument, which COM passes
// last in rgvarg). Thread safe: events arrive on the component thread.
#ifndef TEVDS_TESTS_CONTROLPOINT_EVENTRECORDER_H_
#define TEVDS_TESTS_CONTROLPOINT_EVENTRECORDER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.h"

class EventRecorder : public IDispatch {
 public:
  struct Event {
    DISPID id;
    std::wstring udn;
    std::vector<VARTYPE> types;  // in declared order
    LONG second = -1;            // the VT_I4 of DeviceAppeared
  };

  EventRecorder() = default;
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  virtual ~EventRecorder() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

  // The references held by others (the recorder itself counts as none).
  ULONG References() const { return references_; }
  // Waits until nobody holds a reference any more, at most `timeout`.
  bool WaitUntilReleased(std::chrono::milliseconds timeout) const;
  std::vector<Event> Events() const;
  // How many events of `id` for `udn` arrived.
  int Count(DISPID id, const std::wstring& udn) const;
  // Waits until `condition` (called under the recorder's lock) holds, at most
  // `timeout`. True when it holds.
  bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& condition,
                 std::chrono::milliseconds timeout) const;
  // Waits for an event of `id` for `udn`.
  bool WaitFor(DISPID id, const std::wstring& udn, std::chrono::milliseconds timeout) const;
  // Waits until `udn` has left: its last event is DeviceDisappeared and it appeared
  // as often as it disappeared. (A device may answer a search a last time while it
  // shuts down, and so come and go once more.)
  bool WaitUntilGone(const std::wstring& udn, std::chrono::milliseconds timeout) const;
  // Runs on the component thread inside each event, before it is recorded (so a
  // waiter sees the event once the hook is done).
  void OnEvent(std::function<void(const Event&)> hook);

 private:
  std::atomic<ULONG> references_{0};
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<Event> events_;
  std::function<void(const Event&)> hook_;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_EVENTRECORDER_H_
