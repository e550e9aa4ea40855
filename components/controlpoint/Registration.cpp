#include <libxml/parser.h>

#include <map>
#include <new>
#include <system_error>
#include <thread>

#include "components/controlpoint/ClassFactory.h"
#include "components/controlpoint/ControlPoint.h"
#include "components/controlpoint/QuietLog.h"
#include "platform/ComCallGuard.h"
#include "platform/ComPtr.h"
#include "platform/Mutex.h"
#include "upnp/UPnPCPLib.h"

namespace {

// The MTA usage that each registration holds, by its cookie.
Mutex usagesLock;
std::map<uint32_t, CO_MTA_USAGE_COOKIE>& Usages() REQUIRES(usagesLock) {
  static std::map<uint32_t, CO_MTA_USAGE_COOKIE>* usages =
      new std::map<uint32_t, CO_MTA_USAGE_COOKIE>();
  return *usages;
}

// Runs `step` on a thread of its own, which is in the implicit MTA: the registration
// is made and revoked there, whatever apartment the caller's thread is in.
template <typename Step>
HRESULT InTheMta(Step step) {
  HRESULT result = E_UNEXPECTED;
  // Without a thread (none could be started, or memory ran out) the step did not run,
  // and the caller undoes what it did before.
  try {
    std::thread([&result, &step] { result = step(); }).join();
  } catch (const std::system_error&) {
    return E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return result;
}

HRESULT Register(uint32_t* cookie) {
  QuietLog::Install();
  // libxml2 takes the thread that initialises it for its main thread; that should be
  // the host's, not a component thread that ends with its finder.
  xmlInitParser();
  ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(new (std::nothrow) ClassFactory());
  if (!factory) return E_OUTOFMEMORY;
  CO_MTA_USAGE_COOKIE usage = nullptr;
  HRESULT result = CoIncrementMTAUsage(&usage);
  if (FAILED(result)) return result;
  DWORD registered = 0;
  result = InTheMta([&factory, &registered] {
    return CoRegisterClassObject(CLSID_CpFinder, factory.Get(), CLSCTX_INPROC_SERVER,
                                 REGCLS_MULTIPLEUSE, &registered);
  });
  // A registration in place already keeps the MTA itself.
  if (FAILED(result) || registered == 0) {
    CoDecrementMTAUsage(usage);
    return result;
  }
  try {
    MutexLock hold(&usagesLock);
    Usages()[registered] = usage;
  } catch (const std::bad_alloc&) {
    InTheMta([registered] { return CoRevokeClassObject(registered); });
    CoDecrementMTAUsage(usage);
    return E_OUTOFMEMORY;
  }
  *cookie = registered;
  return S_OK;
}

HRESULT Revoke(uint32_t cookie) {
  const HRESULT result = InTheMta([cookie] { return CoRevokeClassObject(cookie); });
  if (FAILED(result)) return result;
  CO_MTA_USAGE_COOKIE usage = nullptr;
  {
    MutexLock hold(&usagesLock);
    auto found = Usages().find(cookie);
    if (found == Usages().end()) return result;
    usage = found->second;
    Usages().erase(found);
  }
  CoDecrementMTAUsage(usage);
  return result;
}

}  // namespace

// The registration belongs to the MTA, where the library's worker creates its finder,
// and keeps the MTA alive until it is revoked: a host whose threads are all in
// single-threaded apartments (a GUI host) or in none registers it as well.
int CpRegisterComponent(uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  return GuardComCall([&] { return Register(cookie); });
}

int CpRevokeComponent(uint32_t cookie) {
  return GuardComCall([&] { return Revoke(cookie); });
}
