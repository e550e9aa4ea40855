/*
 * Keeps a list of event sinks, each under its own cookie, and calls them in turn when a device
 * appears or disappears. Advise adds a sink and Unadvise takes it out; the two device methods pack
 * their arguments into VARIANTs for Raise, which works from a copy of the list. The list and its
 * lock sit in a shared block, so that a call in progress can keep them beyond this object.
 */
#include "components/controlpoint/EventConnectionPoint.h"

#include <algorithm>

#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"
#include "platform/ComInterfaces.h"
#include "upnp/UPnPCPLib.h"

EventConnectionPoint::EventConnectionPoint(IUnknown* owner, ComponentThread* thread)
    : owner_(owner), thread_(thread), sinks_(std::make_shared<Sinks>()) {}

HRESULT EventConnectionPoint::QueryInterface(REFIID iid, void** object) {
  return AnswerQueryInterface(static_cast<IConnectionPoint*>(this), iid,
                              {&IID_IUnknown, &IID_IConnectionPoint}, object);
}

// The reference count is the owner's: a client that holds only this connection point keeps the
// whole owner alive.
ULONG EventConnectionPoint::AddRef() { return owner_->AddRef(); }

ULONG EventConnectionPoint::Release() { return owner_->Release(); }

HRESULT EventConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DIID__IMrsUPnPDeviceFinderEvents;
  return S_OK;
}

HRESULT EventConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  return owner_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT EventConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  ComPtr<IDispatch> events;
  // A sink that does not know the event interface by its own IID is still taken if it answers for
  // IDispatch, since events are delivered through Invoke alone.
  if (FAILED(sink->QueryInterface(DIID__IMrsUPnPDeviceFinderEvents, events.OutVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, events.OutVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  return GuardComCall([&]() -> HRESULT {
    MutexLock hold(&sinks_->lock);
    sinks_->advised.emplace_back(sinks_->nextCookie, std::move(events));
    *cookie = sinks_->nextCookie++;
    return S_OK;
  });
}

HRESULT EventConnectionPoint::Unadvise(DWORD cookie) {
  std::shared_ptr<Sinks> sinks = sinks_;
  ComPtr<IDispatch> removed;
  HRESULT result = GuardComCall([&] {
    // The lambda works on this function's locals by reference, so it relies on Run returning only
    // after the lambda has finished.
    return thread_->Run([&sinks, &removed, cookie]() -> HRESULT {
      MutexLock hold(&sinks->lock);
      auto found = std::find_if(sinks->advised.begin(), sinks->advised.end(),
                                [cookie](const std::pair<DWORD, ComPtr<IDispatch>>& entry) {
                                  return entry.first == cookie;
                                });
      if (found == sinks->advised.end()) return CONNECT_E_NOCONNECTION;
      // Moved out first, so that erasing the entry under the lock does not release the sink.
      removed = std::move(found->second);
      sinks->advised.erase(found);
      return S_OK;
    });
  });
  // The sink is released outside the lock and off the component thread.
  removed.Reset();
  return result;
}

HRESULT EventConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}

void EventConnectionPoint::RaiseDeviceAppeared(const char* rootUdn) {
  // Invoke takes its arguments last to first: element 1 is the event's first argument, the UDN,
  // and element 0 the second, always 0.
  VARIANT arguments[2];
  VariantInit(&arguments[0]);
  arguments[0].vt = VT_I4;
  arguments[0].lVal = 0;
  VariantInit(&arguments[1]);
  arguments[1].vt = VT_BSTR;
  arguments[1].bstrVal = Utf8ToBstr(rootUdn);
  // If the string cannot be made, the event is not raised at all.
  if (arguments[1].bstrVal != nullptr) Raise(DISPID_CpDeviceAppeared, arguments, 2);
  VariantClear(&arguments[1]);
}

void EventConnectionPoint::RaiseDeviceDisappeared(const char* rootUdn) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = Utf8ToBstr(rootUdn);
  if (argument.bstrVal != nullptr) Raise(DISPID_CpDeviceDisappeared, &argument, 1);
  VariantClear(&argument);
}

void EventConnectionPoint::Raise(DISPID event, VARIANT* arguments, UINT count) {
  std::shared_ptr<Sinks> sinks = sinks_;
  std::vector<std::pair<DWORD, ComPtr<IDispatch>>> targets;
  {
    MutexLock hold(&sinks->lock);
    // The copy holds a reference to each sink and lets Invoke run without the lock, so a sink may
    // call Advise from its handler. A sink added that way first hears the next event.
    targets = sinks->advised;
  }
  for (const auto& target : targets) {
    {
      // A sink unadvised by an earlier sink of this same event hears nothing more.
      MutexLock hold(&sinks->lock);
      bool stillAdvised = std::any_of(sinks->advised.begin(), sinks->advised.end(),
                                      [&target](const std::pair<DWORD, ComPtr<IDispatch>>& entry) {
                                        return entry.first == target.first;
                                      });
      if (!stillAdvised) continue;
    }
    DISPPARAMS parameters = {arguments, nullptr, count, 0};
    // The result is ignored, so a sink that fails does not keep the event from those after it.
    target.second->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                          nullptr, nullptr, nullptr);
  }
}
