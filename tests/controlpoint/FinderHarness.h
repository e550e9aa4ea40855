// FinderHarness: the set-up every network test of the control-point component
// shares. It checks that the test runs inside the private network namespace
// (PrivateNetwork::Require; it refuses, by throwing, to go on otherwise), joins COM's multithreaded
// apartment, gives the component an empty registry of its own (or one naming `interfaces`),
// registers the component, creates a finder with CoCreateInstance and advises an
// EventRecorder to its connection point. Everything is undone when it goes.
//
// By default the finder searches on lo (the simulator's devices) and tv0 (the
// control point's end of the veth pair; real peers sit on tv1), the namespace's
// layout (see PrivateNetwork). tv1 itself is left out: a peer's multicast sent on tv1
// without multicast loop reaches tv0 only, so a context on tv1 would see the peer
// answer searches but never hear it say byebye.
#ifndef TEVDS_TESTS_CONTROLPOINT_FINDERHARNESS_H_
#define TEVDS_TESTS_CONTROLPOINT_FINDERHARNESS_H_

#include <memory>
#include <string>

#include "platform/ComPtr.h"
#include "tests/controlpoint/EventRecorder.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "upnp/UPnPCPLib.h"

class FinderHarness {
 public:
  static constexpr const wchar_t* kComponentKey =
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

  static constexpr const wchar_t* kLayoutInterfaces = L"lo,tv0";

  // `interfaces`: the component's "Interfaces" setting, or null for none (every
  // interface). Throws std::runtime_error when the network is not the private one
  // or a step fails.
  explicit FinderHarness(const wchar_t* interfaces = kLayoutInterfaces);
  ~FinderHarness();
  FinderHarness(const FinderHarness&) = delete;
  FinderHarness& operator=(const FinderHarness&) = delete;

  ICpFinder* Finder() const { return finder_.Get(); }
  EventRecorder& Events() { return events_; }
  IConnectionPoint* ConnectionPoint() const { return point_.Get(); }
  // Unadvises the recorder (once).
  HRESULT Unadvise();
  // Releases the finder (after Unadvise).
  void ReleaseFinder();
  // Creates one more finder, not advised; it reads the component's settings as the
  // registry holds them now.
  ComPtr<ICpFinder> CreateFinder() const;
  // Replaces the finder with a new one, advised to the same recorder, which reads the
  // component's settings as the registry holds them now.
  void RenewFinder();
  // The registry of the test, under the component's key.
  RegistryFile& Registry() { return *registry_; }

 private:
  std::unique_ptr<RegistryFile> registry_;
  bool comJoined_ = false;
  DWORD registration_ = 0;
  EventRecorder events_;
  ComPtr<ICpFinder> finder_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_FINDERHARNESS_H_
