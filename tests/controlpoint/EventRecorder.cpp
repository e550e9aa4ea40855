/*
 * Turns each incoming Invoke into an Event, appends it to a list under `lock_` and wakes the
 * waiters through `arrived_`. The waits for events all end in WaitUntil, which judges the whole
 * list, so an event that came before the wait began counts as well. The reference count stands
 * apart: it is atomic, and WaitUntilReleased polls it.
 */
#include "tests/controlpoint/EventRecorder.h"

#include <algorithm>
#include <thread>

#include "upnp/UPnPCPLib.h"

HRESULT EventRecorder::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID__IMrsUPnPDeviceFinderEvents) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT EventRecorder::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT EventRecorder::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                              EXCEPINFO*, UINT*) {
  Event event;
  event.id = member;
  if (parameters != nullptr) {
    // COM stores arguments last to first, so counting down restores the declared order: with two
    // arguments rgvarg[1] is read first, then rgvarg[0].
    for (UINT i = parameters->cArgs; i > 0; --i) {
      event.types.push_back(parameters->rgvarg[i - 1].vt);
    }
    if (parameters->cArgs >= 1 && parameters->rgvarg[parameters->cArgs - 1].vt == VT_BSTR) {
      BSTR udn = parameters->rgvarg[parameters->cArgs - 1].bstrVal;
      // A null BSTR is a valid empty text, but a wstring cannot be assigned from a null pointer.
      event.udn = udn != nullptr ? udn : L"";
    }
    if (parameters->cArgs == 2 && parameters->rgvarg[0].vt == VT_I4) {
      event.second = parameters->rgvarg[0].lVal;
    }
  }
  // The hook is copied under the lock and called outside it, so it may itself call Events() or
  // OnEvent() without a deadlock on the non-recursive mutex.
  std::function<void(const Event&)> hook;
  {
    std::lock_guard<std::mutex> hold(lock_);
    hook = hook_;
  }
  if (hook) hook(event);
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  arrived_.notify_all();
  return S_OK;
}

std::vector<EventRecorder::Event> EventRecorder::Events() const {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

int EventRecorder::Count(DISPID id, const std::wstring& udn) const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(std::count_if(
      events_.begin(), events_.end(), [&](const Event& e) { return e.id == id && e.udn == udn; }));
}

bool EventRecorder::WaitUntil(const std::function<bool(const std::vector<Event>&)>& condition,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  return arrived_.wait_for(hold, timeout, [&] { return condition(events_); });
}

bool EventRecorder::WaitFor(DISPID id, const std::wstring& udn,
                            std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&](const std::vector<Event>& events) {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event& e) { return e.id == id && e.udn == udn; });
      },
      timeout);
}

bool EventRecorder::WaitUntilGone(const std::wstring& udn,
                                  std::chrono::milliseconds timeout) const {
  return WaitUntil(
      [&udn](const std::vector<Event>& events) {
        // Both tests are needed. Appeared, disappeared, appeared leaves a balance of 1 and the
        // wait goes on; disappeared, appeared balances to 0 but ends with the wrong event.
        int balance = 0;
        DISPID last = 0;
        for (const Event& event : events) {
          if (event.udn != udn) continue;
          if (event.id == DISPID_CpDeviceAppeared) ++balance;
          if (event.id == DISPID_CpDeviceDisappeared) --balance;
          last = event.id;
        }
        return balance == 0 && last == DISPID_CpDeviceDisappeared;
      },
      timeout);
}

bool EventRecorder::WaitUntilReleased(std::chrono::milliseconds timeout) const {
  // Releases come without a notification; a short poll is enough here.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The count is read before the deadline, so a zero time-out still succeeds when nothing is held.
  while (references_ != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void EventRecorder::OnEvent(std::function<void(const Event&)> hook) {
  std::lock_guard<std::mutex> hold(lock_);
  hook_ = std::move(hook);
}
