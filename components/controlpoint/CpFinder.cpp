/*
 * Carries out searches, lookups, fetches and time-out changes by checking arguments on the
 * caller's thread and then working on the shared component thread, where the contexts, loader,
 * action session, prefetch and search are built and dropped. A lookup wraps a device the search
 * already tracks, while a fetch loads a description without the search; both hand out a CpDevice
 * given the finder's action session. The header lists are shared between the header sets callers
 * change and the objects that do the network work.
 */
#include "components/controlpoint/CpFinder.h"

#include <stdint.h>

#include "components/controlpoint/ActionSession.h"
#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/ControlPoint.h"
#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/CpDevice.h"
#include "components/controlpoint/CpHeaderSet.h"
#include "components/controlpoint/CpSearch.h"
#include "components/controlpoint/DescriptionFetch.h"
#include "components/controlpoint/InterfaceSetting.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"
#include "components/controlpoint/UntilMemorySuffices.h"
#include "components/controlpoint/Utf8Text.h"
#include "platform/ComCallGuard.h"

namespace {

// Rounds up, so that a time-out of 1 ms or more never becomes 0 seconds: 1 gives 1, 1500 gives 2,
// 10000 gives 10. The sum is made in 64 bits because adding 999 to a LONG near its maximum would
// overflow.
unsigned WholeSeconds(LONG milliseconds) {
  return static_cast<unsigned>((static_cast<int64_t>(milliseconds) + 999) / 1000);
}

bool IsHttpUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool http =
      scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0 && host != nullptr && *host != 0;
  // The scheme and host texts belong to the GUri, so it is released after the last look at them.
  g_uri_unref(uri);
  return http;
}

}  // namespace

HRESULT CpFinder::Create(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  return GuardComCall([&]() -> HRESULT {
    std::shared_ptr<ComponentThread> thread = ComponentThread::Acquire();
    if (!thread) return E_OUTOFMEMORY;
    // The ComPtr owns the finder's first reference and QueryInterface adds the caller's. When the
    // interface is refused, leaving this scope destroys the finder again.
    ComPtr<ICpFinder> finder = ComPtr<ICpFinder>::Adopt(
        new CpFinder(std::move(thread), InterfaceSetting::Read(), InterfaceSetting::ReadIpv6()));
    return finder->QueryInterface(iid, object);
  });
}

CpFinder::CpFinder(std::shared_ptr<ComponentThread> thread, std::vector<std::string> interfaces,
                   bool ipv6)
    : CpDispatchObject(IID_ICpFinder),
      thread_(std::move(thread)),
      events_(static_cast<ICpFinder*>(this), thread_.get()),
      httpHeaders_(std::make_shared<HeaderList>()),
      ssdpHeaders_(std::make_shared<HeaderList>()),
      operations_(std::make_shared<OperationGroup>()),
      timeoutMilliseconds_(DefaultTimeoutMilliseconds) {
  const ComponentLimits limits = ComponentLimits::Read();
  // The locals are captured by reference, which holds because Run hands back the callable's result
  // and so outlasts it. The order inside matters: the search is given the contexts and the loader,
  // and the prefetch the action session, so those are made first.
  thread_->Run([this, &interfaces, ipv6, &limits] {
    contexts_ =
        std::make_shared<CpContexts>(std::move(interfaces), ipv6, httpHeaders_, ssdpHeaders_,
                                     WholeSeconds(DefaultTimeoutMilliseconds));
    contexts_->Start();
    loader_ = std::make_shared<DescriptionLoader>(limits, httpHeaders_, DefaultTimeoutMilliseconds);
    actions_ = std::make_shared<ActionSession>(thread_, limits, httpHeaders_, operations_,
                                               DefaultTimeoutMilliseconds);
    search_ = std::make_unique<CpSearch>(contexts_.get(), &events_, loader_, limits);
    prefetch_ = std::make_shared<ProtocolInfoPrefetch>(thread_.get(), actions_);
    search_->SetPrefetch(prefetch_.get());
    // A plain pointer is enough: the finder's thread_ outlives search_, whose destructor makes the
    // last use of this callback.
    ComponentThread* thread = thread_.get();
    search_->SetRetirement([thread](std::vector<ComponentThread::Remains> remains) {
      thread->ReleaseInBulk(std::move(remains));
    });
  });
  // Made after the block above because set B takes a weak reference to contexts_, which is still
  // empty before it.
  headerSetA_ = ComPtr<ICpHeaderSet>::Adopt(new CpHeaderSet(httpHeaders_));
  headerSetB_ = ComPtr<ICpHeaderSet>::Adopt(
      new CpHeaderSet(ssdpHeaders_, thread_, std::weak_ptr<CpContexts>(contexts_)));
}

// The finder's GLib objects go on the component thread, also when memory is short.
CpFinder::~CpFinder() {
  UntilMemorySuffices([this] {
    thread_->Run([this] {
      operations_->AbortAll();
      // The search goes first: its destructor ends the search and removes itself as an observer
      // from the contexts, which it holds by plain pointer. Each reset leaves an empty pointer, so
      // running the block again does no harm.
      search_.reset();
      prefetch_.reset();
      actions_.reset();
      loader_.reset();
      contexts_.reset();
    });
  });
}

// IConnectionPointContainer is a second base with its own virtual table, so it needs its own cast;
// the base class answers only for the ICpFinder side.
HRESULT CpFinder::QueryInterface(REFIID iid, void** object) {
  if (object != nullptr && iid == IID_IConnectionPointContainer) {
    *object = static_cast<IConnectionPointContainer*>(this);
    AddRef();
    return S_OK;
  }
  return CpDispatchObject::QueryInterface(iid, object);
}

// Both COM bases declare AddRef and Release; these overrides lead either interface to the one
// count of the finder.
ULONG CpFinder::AddRef() { return CpDispatchObject::AddRef(); }

ULONG CpFinder::Release() { return CpDispatchObject::Release(); }

HRESULT CpFinder::BeginSearch(BSTR target) {
  return GuardComCall([&]() -> HRESULT {
    std::string text = ToUtf8(target);
    if (text.empty()) return E_INVALIDARG;
    return thread_->Run([this, &text] { return search_->Begin(text); });
  });
}

HRESULT CpFinder::SearchAgain() {
  return GuardComCall([&] { return thread_->Run([this] { return search_->Again(); }); });
}

HRESULT CpFinder::EndSearch() {
  return GuardComCall([&] { return thread_->Run([this] { return search_->End(); }); });
}

HRESULT CpFinder::LookupDevice(BSTR udn, ICpDevice** device) {
  if (device == nullptr) return E_POINTER;
  *device = nullptr;
  return GuardComCall([&]() -> HRESULT {
    std::string text = ToUtf8(udn);
    // The proxy is found, wrapped and let go within one turn on the component thread, so no search
    // event can withdraw it in between. The reference the new device starts with becomes the
    // caller's.
    return thread_->Run([&]() -> HRESULT {
      GObjectRef<GUPnPDeviceProxy> found = search_->Lookup(text);
      if (!found) return CP_E_DEVICE_NOT_FOUND;
      prefetch_->LookedUp(text);
      *device = new CpDevice(thread_, actions_,
                             GObjectRef<GUPnPDeviceInfo>::Share(GUPNP_DEVICE_INFO(found.Get())),
                             prefetch_, true);
      return S_OK;
    });
  });
}

HRESULT CpFinder::FetchDevice(BSTR url, ICpDevice** device) {
  if (device == nullptr) return E_POINTER;
  *device = nullptr;
  return GuardComCall([&]() -> HRESULT {
    std::string text = ToUtf8(url);
    if (!IsHttpUrl(text)) return E_INVALIDARG;
    unsigned timeout = static_cast<unsigned>(timeoutMilliseconds_.load());
    // Begin only starts the load on the component thread and returns a future; the wait takes
    // place outside this Run, so that the call does not occupy the thread the load needs.
    std::future<DescriptionFetch::Outcome> pending = thread_->Run([&] {
      return DescriptionFetch::Begin(thread_.get(), operations_, contexts_.get(), loader_.get(),
                                     text, timeout);
    });
    DescriptionFetch::Outcome outcome = thread_->Await(pending);
    if (FAILED(outcome.error.code)) {
      // Error objects belong to a thread, so this is set here on the caller's thread and not
      // inside a Run.
      ErrorObjects::SetForCurrentThread(outcome.error, IID_ICpFinder);
      return outcome.error.code;
    }
    return thread_->Run([&]() -> HRESULT {
      // Moved into a local of the callable so that this reference to the proxy is dropped on the
      // component thread.
      GObjectRef<GUPnPDeviceProxy> proxy = std::move(outcome.device);
      *device = new CpDevice(thread_, actions_,
                             GObjectRef<GUPnPDeviceInfo>::Share(GUPNP_DEVICE_INFO(proxy.Get())));
      return S_OK;
    });
  });
}

HRESULT CpFinder::GetHeaderSetA(ICpHeaderSet** headers) {
  if (headers == nullptr) return E_POINTER;
  *headers = ComPtr<ICpHeaderSet>(headerSetA_).Detach();
  return S_OK;
}

HRESULT CpFinder::GetHeaderSetB(ICpHeaderSet** headers) {
  if (headers == nullptr) return E_POINTER;
  *headers = ComPtr<ICpHeaderSet>(headerSetB_).Detach();
  return S_OK;
}

HRESULT CpFinder::SetTimeout(LONG milliseconds) {
  if (milliseconds < 1) return E_INVALIDARG;
  return GuardComCall([&]() -> HRESULT {
    // For 2500 ms the action session and the loader get 2500, and the contexts 3 seconds.
    thread_->Run([this, milliseconds] {
      actions_->NoteFinderTimeout(static_cast<unsigned>(milliseconds));
      contexts_->SetTimeoutSeconds(WholeSeconds(milliseconds));
      loader_->SetTimeout(static_cast<unsigned>(milliseconds));
    });
    // Stored last, so a Run that throws leaves the value FetchDevice uses unchanged. It is atomic
    // because FetchDevice reads it on its caller's thread.
    timeoutMilliseconds_ = milliseconds;
    return S_OK;
  });
}

HRESULT CpFinder::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT CpFinder::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (iid != DIID__IMrsUPnPDeviceFinderEvents) return CONNECT_E_NOCONNECTION;
  // The connection point is a member of the finder, not an object made per call; the caller gets a
  // reference of its own, as COM requires.
  events_.AddRef();
  *point = &events_;
  return S_OK;
}
