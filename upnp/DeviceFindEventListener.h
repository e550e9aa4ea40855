// DeviceFindEventListener: the COM event sink that the engine connects to the device
// finder's events (_IMrsUPnPDeviceFinderEvents) and that reports them to its owner.
//
// The sink answers QueryInterface for IUnknown, IDispatch and the events DIID, with
// thread-safe reference counting (RefCounted); it is created with a count of 0 and
// destroys itself when Release brings the count back to 0.
//
// Invoke dispatches by DISPID through a fixed table of the four events and their
// argument types (it reads no type library):
//   1 FinderNotice      ()                        -> owner->OnFinderNotice()
//   2 DeviceAppeared    (text udn, dropped)       -> owner->OnDeviceAppeared(udn)
//   3 DeviceDisappeared (text udn)                -> owner->OnDeviceDisappeared(udn)
//   4 FinderReport      (VT_I4 x 4)               -> owner->OnFinderReport(first, second)
// A text is a VT_BSTR or a VT_BYREF|VT_BSTR (a caller may pass the UDN by
// reference); DeviceAppeared's dropped value may be of any type (VT_I4, VT_UI4,
// VT_INT, VT_I2, ...), as it is never read; the handler then gets 0 unless it is a
// VT_I4. A DISPID not
// in the table is answered S_OK and changes nothing. Arguments are positional
// (DISPPARAMS order, last argument first); a wrong argument count gives
// DISP_E_BADPARAMCOUNT, arguments counted but not given (a null rgvarg, or a null
// pointer in a VT_BYREF|VT_BSTR) E_INVALIDARG, and an argument of another type
// DISP_E_TYPEMISMATCH (with its rgvarg index in *argumentError); the owner is then
// not called. A null BSTR is the empty text. Otherwise Invoke answers what the handler returned:
// the owner's result, or E_FAIL when there is no owner (E_OUTOFMEMORY when the owner runs out of
// memory, E_UNEXPECTED when it throws anything else: no exception leaves Invoke). The events return
// no value, so the caller's result VARIANT is never written. GetTypeInfoCount answers 0;
// GetTypeInfo and GetIDsOfNames answer E_NOTIMPL.
//
// Threads: events arrive on the component's threads while the engine's worker
// connects and disconnects the sink. A report runs under the sink's own lock, and
// SetOwner takes that lock, so once SetOwner(nullptr) has returned no report is
// running inside the old owner and none will reach it.
#ifndef TEVDS_UPNP_DEVICEFINDEVENTLISTENER_H_
#define TEVDS_UPNP_DEVICEFINDEVENTLISTENER_H_

#include "engine/initCSLock.h"
#include "platform/ComInterfaces.h"
#include "platform/Platform.h"
#include "platform/ThreadSafety.h"
#include "upnp/IDeviceFindEventListenerOwner.h"

class DeviceFindEventListener : public RefCounted<IDispatch> {
 public:
  // The cookie of a sink that is not connected.
  static constexpr DWORD NotConnected = 0xFEFEFEFEu;

  DeviceFindEventListener();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

  // The event handlers, one per event; each returns the owner's result, or E_FAIL
  // when there is no owner. Values the owner does not take are dropped.
  virtual HRESULT OnFinderNotice();
  virtual HRESULT OnDeviceAppeared(BSTR udn, LONG ignored);
  virtual HRESULT OnDeviceDisappeared(BSTR udn);
  virtual HRESULT OnFinderReport(LONG first, LONG second, LONG third, LONG fourth);

  // Sets where events are reported (null: nowhere). Waits for a report that is
  // running, so that it never overlaps the change. Not counted: the owner must
  // outlive its registration.
  void SetOwner(IDeviceFindEventListenerOwner* newOwner);

  // The connection point's advise cookie; NotConnected while not connected. Written
  // by the thread that connects and disconnects the sink.
  DWORD cookie;

 protected:
  ~DeviceFindEventListener() override;

 private:
  initCSLock ownerLock_;
  IDeviceFindEventListenerOwner* owner_ GUARDED_BY(ownerLock_);
};

#endif  // TEVDS_UPNP_DEVICEFINDEVENTLISTENER_H_
