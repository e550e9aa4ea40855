// CpFinder: the device finder (ICpFinder, IConnectionPointContainer), the object
// CoCreateInstance makes for CLSID_CpFinder.
//
// Each finder has network contexts of its own (CpContexts), a description loader of
// its own (DescriptionLoader) and an HTTP session of its own for its services' action
// calls (ActionSession), both bounded by ComponentLimits (read when the finder is
// created), on the component thread that all finders share.
//
//   BeginSearch(target)  starts an asynchronous search for the SSDP target (e.g.
//                        "upnp:rootdevice"); devices are then reported through the
//                        connection point (EventConnectionPoint). S_OK; E_INVALIDARG
//                        for an empty target; E_UNEXPECTED while a search runs.
//   SearchAgain          sends the running search's M-SEARCH once more, also within
//                        the first seconds of the search (see CpSearch). S_OK;
//                        E_UNEXPECTED when no search runs.
//   EndSearch            ends the search; S_OK. No event is raised once it returned.
//   LookupDevice(udn)    the root device of the running search with that UDN (S_OK);
//                        CP_E_DEVICE_NOT_FOUND (ControlPoint.h) when the search knows
//                        none; E_POINTER.
//   FetchDevice(url)     loads the root device described at the http:// URL `url`,
//                        independently of any search (see DescriptionFetch), when
//                        its host is on the network of one of the finder's
//                        interfaces (see DeviceUrl). S_OK; E_INVALIDARG for a URL
//                        that is not http:// with a host; the CP_E_* codes with the
//                        calling thread's error object set.
//   GetHeaderSetA/B      the HTTP (A) and SSDP (B) header sets (CpHeaderSet); the
//                        same object each time.
//   SetTimeout(ms)       the time-out of description fetches, in milliseconds
//                        (default 10000): it bounds each FetchDevice and each of
//                        the search's description fetches as a whole
//                        (DescriptionLoader), and is each session's I/O time-out, in
//                        whole seconds rounded up; until a service of the finder has
//                        been given a time-out, the prefetch's calls take this one
//                        (ActionSession). S_OK; E_INVALIDARG below 1.
//
// Every operation may be called on any thread, the component thread included (from
// inside an event). Releasing the finder ends the search, aborts the finder's pending
// fetches and action calls (they fail with CP_E_UNREACHABLE), aborts its HTTP
// sessions and releases its contexts; the devices, services and results it handed
// out stay usable.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPFINDER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPFINDER_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/EventConnectionPoint.h"
#include "components/controlpoint/HeaderList.h"
#include "components/controlpoint/OperationGroup.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

class ActionSession;
class CpContexts;
class CpSearch;
class ProtocolInfoPrefetch;
class DescriptionLoader;

class CpFinder : public CpDispatchObject<ICpFinder>, public IConnectionPointContainer {
 public:
  static constexpr LONG DefaultTimeoutMilliseconds = 10000;

  // Creates a finder and asks it for `iid`: S_OK, E_NOINTERFACE, E_OUTOFMEMORY (also
  // when the component thread cannot be started), E_POINTER.
  static HRESULT Create(REFIID iid, void** object);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE BeginSearch(BSTR target) override;
  HRESULT STDMETHODCALLTYPE SearchAgain() override;
  HRESULT STDMETHODCALLTYPE EndSearch() override;
  HRESULT STDMETHODCALLTYPE LookupDevice(BSTR udn, ICpDevice** device) override;
  HRESULT STDMETHODCALLTYPE FetchDevice(BSTR url, ICpDevice** device) override;
  HRESULT STDMETHODCALLTYPE GetHeaderSetA(ICpHeaderSet** headers) override;
  HRESULT STDMETHODCALLTYPE GetHeaderSetB(ICpHeaderSet** headers) override;
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) override;

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  CpFinder(std::shared_ptr<ComponentThread> thread, std::vector<std::string> interfaces, bool ipv6);
  ~CpFinder() override;

  std::shared_ptr<ComponentThread> thread_;
  EventConnectionPoint events_;
  std::shared_ptr<HeaderList> httpHeaders_;
  std::shared_ptr<HeaderList> ssdpHeaders_;
  std::shared_ptr<OperationGroup> operations_;
  std::atomic<LONG> timeoutMilliseconds_;
  // Created and destroyed on the component thread.
  std::shared_ptr<CpContexts> contexts_;
  std::shared_ptr<DescriptionLoader> loader_;
  std::shared_ptr<ActionSession> actions_;
  std::shared_ptr<ProtocolInfoPrefetch> prefetch_;
  std::unique_ptr<CpSearch> search_;
  ComPtr<ICpHeaderSet> headerSetA_;
  ComPtr<ICpHeaderSet> headerSetB_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPFINDER_H_
