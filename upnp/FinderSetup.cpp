// DeviceSearcherImpl's creation, configuration and release of the device finder and
// its event sink. Worker thread only.
#include <new>

#include "engine/CSLock.h"
#include "engine/DeviceSearcherImpl.h"
#include "engine/Diagnostics.h"
#include "engine/Settings.h"
#include "platform/ComPtr.h"
#include "upnp/DeviceFindEventListener.h"
#include "upnp/IdentityHeaders.h"

namespace {

// The connection point of `finder`'s events, through its IConnectionPointContainer,
// which is released again. False when either cannot be had.
bool FindEventsConnectionPoint(ICpFinder* finder, ComPtr<IConnectionPoint>* point) {
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())) ||
      !container) {
    return false;
  }
  return SUCCEEDED(
             container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point->Out())) &&
         *point;
}

void ReportFinderFault(const Diagnostics& diagnostics, HRESULT result) {
  if (result == REGDB_E_CLASSNOTREG) {
    diagnostics.Report(
        L"the device finder cannot be created: no UPnP control-point component is registered "
        L"(REGDB_E_CLASSNOTREG; on Linux the host calls CpRegisterComponent first): the search "
        L"has ended");
    return;
  }
  diagnostics.Report(L"the device finder cannot be created (CoCreateInstance " +
                     Diagnostics::Code(result) + L"): the search has ended");
}

}  // namespace

bool DeviceSearcherImpl::CreateDeviceFinder() {
  if (finder == nullptr) {
    ComPtr<ICpFinder> created;
    const HRESULT result =
        CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder, created.OutVoid());
    if (FAILED(result) || !created) {
      ReportFinderFault(diagnostics, result);
      return false;
    }
    CSLock holdFinder(&finderLock);
    finder = created.Detach();
  }
  finder->SetTimeout(ReadNumberSetting(SettingFinderTimeout, DefaultFinderTimeout));
  DeviceFindEventListener* sink = new (std::nothrow) DeviceFindEventListener();
  if (sink == nullptr) {
    DropFinder();
    return false;
  }
  sink->AddRef();
  eventSink = sink;
  eventSink->SetOwner(this);
  if (!ConnectEventSink()) {
    diagnostics.Report(L"the device finder's events cannot be connected: the search has ended");
    DropFinder();
    DropEventSink();
    return false;
  }
  finder->AddRef();
  SetIdentityHeaders(finder);
  return true;
}

void DeviceSearcherImpl::ReleaseDeviceFinder() {
  if (eventSink != nullptr) {
    DisconnectEventSink();
    eventSink->cookie = DeviceFindEventListener::NotConnected;
    DropEventSink();
  }
  DropFinder();
}

bool DeviceSearcherImpl::ConnectEventSink() {
  ComPtr<IConnectionPoint> point;
  if (!FindEventsConnectionPoint(finder, &point)) return false;
  DWORD cookie = 0;
  if (FAILED(point->Advise(static_cast<IDispatch*>(eventSink), &cookie))) return false;
  eventSink->cookie = cookie;
  return true;
}

// Failures are ignored: the sink is dropped all the same, and a component that
// still holds it reaches nobody once its owner is cleared.
void DeviceSearcherImpl::DisconnectEventSink() {
  if (finder == nullptr) return;
  ComPtr<IConnectionPoint> point;
  if (!FindEventsConnectionPoint(finder, &point)) return;
  point->Unadvise(eventSink->cookie);
}

// The owner is cleared before the engine's reference goes: SetOwner waits for an
// event that is being reported, and no later event reaches this engine.
void DeviceSearcherImpl::DropEventSink() {
  if (eventSink == nullptr) return;
  eventSink->SetOwner(nullptr);
  eventSink->Release();
  eventSink = nullptr;
}

// PolingDiscovery takes its own reference under finderLock, so the finder may be
// released here while it is in use there.
void DeviceSearcherImpl::DropFinder() {
  ICpFinder* old = nullptr;
  {
    CSLock holdFinder(&finderLock);
    old = finder;
    finder = nullptr;
  }
  if (old != nullptr) old->Release();
}
