// FakeComponent: a test's handle on the whole fake control-point component.
//
// While it lives, its class object is registered under CLSID_CpFinder
// (CoRegisterClassObject), so code that calls CoCreateInstance for the finder, as
// the library does, gets a FakeFinder, exactly as it would get the real component's
// finder. The destructor revokes the registration.
//
// Apartments. A registration belongs to its apartment, and the library's worker
// creates the finder in the multithreaded apartment (MTA): the constructing thread
// therefore joins the MTA for the component's lifetime, which also keeps the MTA,
// and with it the registration, alive while the component lives. Construct and
// destroy the component on the same thread, one that is not in a single-threaded
// apartment. A test can register it from a single-threaded apartment instead, as a
// GUI host's main thread would.
//
// Finders. Each successful creation hands out the next finder in line: Finder(0)
// first, then Finder(1), and so on (in a search, Finder(0) is the search's finder
// and each connection check creates the next one). A test may take Finder(i) before
// it is created, to script it, and afterwards, to read what it recorded: the
// component keeps every finder until it is destroyed, without holding a COM
// reference, so that a finder the code under test has released is marked so
// (FakeFinder::Released) and any later call on it is caught
// (FakeFinder::CallsAfterRelease). ForEachFinder scripts every finder in line, for
// instance to make a device known to the search's finder and to those of later
// connection checks alike:
//   component.ForEachFinder([device](FakeFinder& f) { f.AddDevice(device); });
//
// Live objects. Because the component keeps its finders (and they their header
// sets and scripted devices), compare FakeObject::LiveCount() with its starting
// value after the component and the test's own references have gone. A finder
// still referenced when the component goes (a leak of the code under test) is left
// to its last Release and stays counted until then.
//
// Destroy the component only after the code under test has stopped using it.
//
// Thread safe: CoCreateInstance may come from any thread while the test reads.
#ifndef TEVDS_TESTS_FAKES_FAKECOMPONENT_H_
#define TEVDS_TESTS_FAKES_FAKECOMPONENT_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeCallScript.h"
#include "tests/fakes/FakeClassFactory.h"
#include "tests/fakes/FakeFinder.h"

class FakeComponent {
 public:
  // Joins the calling thread to an apartment of `model` (COINIT_MULTITHREADED or
  // COINIT_APARTMENTTHREADED) and registers the class object there. Throws
  // std::runtime_error when either fails.
  explicit FakeComponent(DWORD model = COINIT_MULTITHREADED);
  // Revokes the registration and leaves the apartment; a creation still in progress on
  // another thread ends first, later ones answer E_UNEXPECTED.
  ~FakeComponent();
  FakeComponent(const FakeComponent&) = delete;
  FakeComponent& operator=(const FakeComponent&) = delete;

  // The finder that the (index + 1)th successful creation hands out, made now if it
  // does not exist yet. Valid while the component lives.
  FakeFinder& Finder(size_t index);
  // Calls `setup` on every finder made from now on and on those made but not yet
  // handed out. `setup` runs under the component's lock: it must not call the
  // component.
  void ForEachFinder(std::function<void(FakeFinder&)> setup);

  // Every later creation answers `result` (say E_OUTOFMEMORY), and no finder is
  // handed out.
  void FailCreation(HRESULT result);
  // Only the nth creation attempt (from 1) answers `result`.
  void FailNthCreation(int nth, HRESULT result);
  void RestoreCreation();

  // Calls of CreateInstance that reached the component, failed ones included.
  int CreationAttempts() const;
  // Finders handed out.
  size_t FindersCreated() const;
  // Waits until at least `count` finders were handed out: true, or false after
  // `timeout`.
  bool WaitForFinders(size_t count,
                      std::chrono::milliseconds timeout = FakeObject::kDefaultWait) const;

 private:
  friend class FakeClassFactory;
  enum class Op { kCreateInstance };

  // The class object's CreateInstance.
  HRESULT CreateFinder(REFIID iid, void** object);
  // Finder(index), mutex_ held.
  FakeFinder& Prepared(size_t index);

  FakeCallScript<Op> script_;
  ComPtr<FakeClassFactory> factory_;
  DWORD cookie_;
  mutable std::mutex mutex_;
  mutable std::condition_variable created_;
  std::vector<FakeFinder*> finders_;  // held through FakeFinder::Retain
  size_t handedOut_;
  std::vector<std::function<void(FakeFinder&)>> setups_;
};

#endif  // TEVDS_TESTS_FAKES_FAKECOMPONENT_H_
