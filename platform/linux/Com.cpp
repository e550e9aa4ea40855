#include "platform/ComPtr.h"
#include "platform/Platform.h"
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

namespace {

// The calling thread's apartment: how many CoInitializeEx calls are still to be
// undone, and in which model.
struct Apartment {
  int initializations = 0;
  bool multithreaded = false;
};
thread_local Apartment apartment;

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) {
  if (reserved != nullptr) return E_INVALIDARG;
  // Only the model bit matters; the others are hints.
  const bool multithreaded = (flags & COINIT_APARTMENTTHREADED) == 0;
  if (apartment.initializations == 0) {
    apartment.multithreaded = multithreaded;
    apartment.initializations = 1;
    return S_OK;
  }
  if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  ++apartment.initializations;
  return S_FALSE;
}

void CoUninitialize() {
  if (apartment.initializations > 0) --apartment.initializations;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, LPDWORD cookie) {
  if (factory == nullptr || cookie == nullptr) return E_INVALIDARG;
  *cookie = tevds_platform::ClassObjectTable::Instance().Register(clsid, factory);
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  return tevds_platform::ClassObjectTable::Instance().Revoke(cookie) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (apartment.initializations == 0) return CO_E_NOTINITIALIZED;
  ComPtr<IUnknown> classObject = tevds_platform::ClassObjectTable::Instance().Find(clsid);
  if (!classObject) return REGDB_E_CLASSNOTREG;
  ComPtr<IClassFactory> factory;
  HRESULT result = classObject.As(IID_IClassFactory, &factory);
  if (FAILED(result)) return result;
  result = factory->CreateInstance(outer, iid, object);
  // A factory that fails must not leave anything behind for the caller.
  if (FAILED(result)) *object = nullptr;
  return result;
}
