/*
 * Puts the COM apartment and class-object calls on top of two process-wide singletons: Apartments
 * knows which apartment the calling thread is in, and ClassObjectTable keeps the registered
 * factories together with their apartment. Registering, revoking and creating all ask for the
 * current apartment first and stop with CO_E_NOTINITIALIZED when it is 0. CoCreateInstance then
 * goes from the table to the class object's IClassFactory and on to the new object. The interface
 * ids compared elsewhere are defined here too.
 */
#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "platform/linux/Apartments.h"
#include "platform/linux/ClassObjectTable.h"

const IID IID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

using tevds_platform::Apartments;
using tevds_platform::ClassObjectTable;

// Join receives true for the multithreaded model: flags of 0x0 give true, while 0x2 and 0x6 both
// give false.
HRESULT CoInitializeEx(LPVOID, DWORD flags) {
  // Only the model bit matters; the others are hints.
  return Apartments::Instance().Join((flags & COINIT_APARTMENTTHREADED) == 0);
}

void CoUninitialize() { Apartments::Instance().Leave(); }

HRESULT CoIncrementMTAUsage(CO_MTA_USAGE_COOKIE* cookie) {
  if (cookie == nullptr) return E_INVALIDARG;
  *cookie = reinterpret_cast<CO_MTA_USAGE_COOKIE>(Apartments::Instance().IncrementMtaUsage());
  return S_OK;
}

HRESULT CoDecrementMTAUsage(CO_MTA_USAGE_COOKIE cookie) {
  // The cookie is a number carried in a pointer type, so it is converted back and never
  // dereferenced.
  return Apartments::Instance().DecrementMtaUsage(reinterpret_cast<uintptr_t>(cookie))
             ? S_OK
             : E_INVALIDARG;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags,
                              LPDWORD cookie) {
  if (factory == nullptr || cookie == nullptr) return E_INVALIDARG;
  const DWORD apartment = Apartments::Instance().Current();
  if (apartment == 0) return CO_E_NOTINITIALIZED;
  // A class object for several clients is an in-process server too.
  if ((flags & REGCLS_MULTIPLEUSE) != 0) context |= CLSCTX_INPROC_SERVER;
  *cookie = ClassObjectTable::Instance().Register(clsid, factory, context, apartment);
  // Zero means that nothing was registered, and it has already been written to the caller's
  // variable, so the CO_E_OBJISREG path leaves a cookie of 0 as well.
  if (*cookie != 0) return S_OK;
  // Registered already: the first registration stays; for several clients that is
  // no error.
  return (flags & REGCLS_MULTIPLEUSE) != 0 ? S_OK : CO_E_OBJISREG;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  const DWORD apartment = Apartments::Instance().Current();
  if (apartment == 0) return CO_E_NOTINITIALIZED;
  // The apartment goes along with the cookie so that another apartment's registration can be told
  // from a cookie that is unknown.
  switch (ClassObjectTable::Instance().Revoke(cookie, apartment)) {
    case ClassObjectTable::RevokeResult::Revoked:
      return S_OK;
    case ClassObjectTable::RevokeResult::OtherApartment:
      return RPC_E_WRONG_THREAD;
    case ClassObjectTable::RevokeResult::UnknownCookie:
      break;
  }
  return E_INVALIDARG;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  const DWORD apartment = Apartments::Instance().Current();
  if (apartment == 0) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> classObject = ClassObjectTable::Instance().Find(clsid, context, apartment);
  if (!classObject) return REGDB_E_CLASSNOTREG;
  ComPtr<IClassFactory> factory;
  // The table holds a plain IUnknown, so the factory interface must be asked for; if that fails,
  // *object is still null from above.
  HRESULT result = classObject.As(IID_IClassFactory, &factory);
  if (FAILED(result)) return result;
  result = factory->CreateInstance(outer, iid, object);
  // A factory that fails must not leave anything behind for the caller.
  if (FAILED(result)) *object = nullptr;
  return result;
}
