#include <libxml/parser.h>

#include <new>

#include "components/controlpoint/ClassFactory.h"
#include "components/controlpoint/ControlPoint.h"
#include "components/controlpoint/QuietLog.h"
#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

int CpRegisterComponent(uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  QuietLog::Install();
  // libxml2 takes the thread that initialises it for its main thread; that should be
  // the host's, not a component thread that ends with its finder.
  xmlInitParser();
  ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(new (std::nothrow) ClassFactory());
  if (!factory) return E_OUTOFMEMORY;
  DWORD registered = 0;
  const HRESULT result = CoRegisterClassObject(CLSID_CpFinder, factory.Get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &registered);
  *cookie = registered;
  return result;
}

int CpRevokeComponent(uint32_t cookie) { return CoRevokeClassObject(cookie); }
