// FakeConnectionPoint: the connection point of a FakeFinder's events, as
// FindConnectionPoint hands it out.
//
// It keeps a reference to its finder, where the connections live; Advise and Unadvise
// are the finder's (see FakeFinder). GetConnectionInterface answers the events DIID,
// GetConnectionPointContainer the finder; EnumConnections answers E_NOTIMPL.
#ifndef TEVDS_TESTS_FAKES_FAKECONNECTIONPOINT_H_
#define TEVDS_TESTS_FAKES_FAKECONNECTIONPOINT_H_

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeUnknown.h"

class FakeFinder;

class FakeConnectionPoint : public FakeUnknown<IConnectionPoint, IID_IConnectionPoint> {
 public:
  static ComPtr<FakeConnectionPoint> Create(FakeFinder* finder);

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE
  GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

 private:
  explicit FakeConnectionPoint(FakeFinder* finder);
  ~FakeConnectionPoint() override;

  ComPtr<FakeFinder> finder_;
};

#endif  // TEVDS_TESTS_FAKES_FAKECONNECTIONPOINT_H_
