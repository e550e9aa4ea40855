// FinderHarness: the set-up every network test of the control-point component
// shares. It checks that the test runs inside the private network namespace (and
// refuses, by throwing, to go on otherwise), joins COM's multithreaded apartment,
// gives the component an empty registry of its own (or one naming `interfaces`),
// registers the component, creates a finder with CoCreateInstance and advises an
// EventRecorder to its connection point. Everything is undone when it goes.
#ifndef TEVDS_TESTS_CONTROLPOINT_FINDERHARNESS_H_
#define TEVDS_TESTS_CONTROLPOINT_FINDERHARNESS_H_

#include <memory>
#include <string>

#include "platform/ComPtr.h"
#include "tests/controlpoint/EventRecorder.h"
#include "tests/support/RegistryFile.h"
#include "upnp/UPnPCPLib.h"

class FinderHarness {
 public:
  static constexpr const wchar_t* kComponentKey =
      L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

  // Throws std::runtime_error when the network is not the private one or a step
  // fails.
  explicit FinderHarness(const std::wstring& interfaces = L"");
  ~FinderHarness();
  FinderHarness(const FinderHarness&) = delete;
  FinderHarness& operator=(const FinderHarness&) = delete;

  // Throws std::runtime_error unless the only network interfaces of this process
  // are those of the tests' namespace (lo, tv0, tv1).
  static void RequirePrivateNetwork();

  ICpFinder* Finder() const { return finder_.Get(); }
  EventRecorder& Events() { return events_; }
  IConnectionPoint* ConnectionPoint() const { return point_.Get(); }
  // Unadvises the recorder (once).
  HRESULT Unadvise();
  // Releases the finder (after Unadvise).
  void ReleaseFinder();
  // Creates one more finder, not advised.
  ComPtr<ICpFinder> CreateFinder() const;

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
