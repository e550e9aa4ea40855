// EventConnectionPoint: the finder's connection point for the events dispinterface
// _IMrsUPnPDeviceFinderEvents.
//
// It is part of the finder object: its AddRef and Release are the finder's, and
// GetConnectionPointContainer answers the finder. Advise accepts any sink that
// answers QueryInterface for the events DIID or for IDispatch, and gives cookies
// from 1 upwards. Events are raised on the component thread by calling Invoke on each
// advised sink, in the order of advice, with DISPPARAMS in COM order (last argument
// first):
//   DeviceAppeared    DISPID 2  (BSTR rootUdn, VT_I4 0)
//   DeviceDisappeared DISPID 3  (BSTR rootUdn)
// Unadvise runs on the component thread, so once it has returned no event reaches
// that sink, not even one already being raised to other sinks.
//
// Advise and Unadvise may be called on any thread; the Raise operations on the
// component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_EVENTCONNECTIONPOINT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_EVENTCONNECTIONPOINT_H_

#include <memory>
#include <utility>
#include <vector>

#include "components/controlpoint/ComponentThread.h"
#include "platform/ComPtr.h"
#include "platform/Mutex.h"
#include "platform/Platform.h"

class EventConnectionPoint : public IConnectionPoint {
 public:
  // `owner` is the finder (its IUnknown), `thread` its component thread; both
  // outlive this object.
  EventConnectionPoint(IUnknown* owner, ComponentThread* thread);
  EventConnectionPoint(const EventConnectionPoint&) = delete;
  EventConnectionPoint& operator=(const EventConnectionPoint&) = delete;
  virtual ~EventConnectionPoint() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  void RaiseDeviceAppeared(const char* rootUdn);
  void RaiseDeviceDisappeared(const char* rootUdn);

 private:
  struct Sinks {
    Mutex lock;
    DWORD nextCookie GUARDED_BY(lock) = 1;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> advised GUARDED_BY(lock);
  };

  void Raise(DISPID event, VARIANT* arguments, UINT count);

  IUnknown* owner_;
  ComponentThread* thread_;
  // Shared with a Raise in progress, which may outlive this object when a sink
  // releases the finder from inside an event.
  std::shared_ptr<Sinks> sinks_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_EVENTCONNECTIONPOINT_H_
