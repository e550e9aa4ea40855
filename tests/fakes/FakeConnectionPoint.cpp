/*
 * Hands out the finder's events identifier and passes Advise and Unadvise on to the finder. No
 * connection is stored here, so two points made for one finder work on the same connection list,
 * and a cookie from one can be unadvised through the other.
 */
#include "tests/fakes/FakeConnectionPoint.h"

#include "tests/fakes/FakeFinder.h"

ComPtr<FakeConnectionPoint> FakeConnectionPoint::Create(FakeFinder* finder) {
  return ComPtr<FakeConnectionPoint>(new FakeConnectionPoint(finder));
}

FakeConnectionPoint::FakeConnectionPoint(FakeFinder* finder) : finder_(finder) {}

FakeConnectionPoint::~FakeConnectionPoint() = default;

HRESULT FakeConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = DIID__IMrsUPnPDeviceFinderEvents;
  return S_OK;
}

HRESULT FakeConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  // COM out-pointers carry a reference that the caller must release, so one is added before the
  // raw pointer is handed over.
  finder_->AddRef();
  *container = finder_.Get();
  return S_OK;
}

HRESULT FakeConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  return finder_->AdviseSink(sink, cookie);
}

HRESULT FakeConnectionPoint::Unadvise(DWORD cookie) { return finder_->UnadviseSink(cookie); }

HRESULT FakeConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections != nullptr) *connections = nullptr;
  return E_NOTIMPL;
}
