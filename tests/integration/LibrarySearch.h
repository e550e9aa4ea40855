// LibrarySearch: the fixture of the whole-library tests. A test drives the library
// as a host does, through DeviceSearcher, with the real control-point component, a
// real database file and real or simulated devices, inside the private network
// namespace of tests/netns/netns-run --veth; the fixture refuses to run anywhere
// else (PrivateNetwork::Require throws).
//
// Each test gets a registry file of its own (registry_), a fresh database
// (database_), a recorder of every statement run (recorder_) and a thread-safe
// recorder of the host callbacks (host_). The registry holds:
//   scpcto kCollectionTimeoutMs, dfcto kFetchTimeoutMs: a device that keeps its
//     answer back costs the worker little;
//   the component's Interfaces "lo,tv0": the simulator's devices serve on lo, the
//     real peers on tv1 and are heard on tv0 (a context on tv1 would see a peer
//     answer searches but never hear its byebye).
// A test may add settings before Start.
//
// TearDown stops the search (when the test has not) and checks that every callback
// came on one thread, the worker's, never the test's.
#ifndef TEVDS_TESTS_INTEGRATION_LIBRARYSEARCH_H_
#define TEVDS_TESTS_INTEGRATION_LIBRARYSEARCH_H_

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/DeviceSearcher.h"
#include "tests/integration/RegisteredComponent.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/support/recorders/HostCallRecorder.h"
#include "tests/support/recorders/StatementRecorder.h"

class LibrarySearch : public testing::Test {
 public:
  static constexpr DWORD kCollectionTimeoutMs = 1000;
  static constexpr DWORD kFetchTimeoutMs = 3000;

 protected:
  LibrarySearch();
  void TearDown() override;

  // StartSearch(&host_); success when it returned 0. Remembers the time.
  testing::AssertionResult Start();
  // The time since Start.
  std::chrono::milliseconds SinceStart() const;

  // Waits until host_ has recorded `call` (L"added uuid:...", see HostCallRecorder)
  // at least `times` times.
  testing::AssertionResult WaitForCall(const std::wstring& call, size_t times = 1,
                                       std::chrono::milliseconds limit = kWaitForLimit) const;
  // How often host_ has recorded `call`.
  size_t CallCount(const std::wstring& call) const;

  // Waits until the worker has handled every item queued before the call: queues a
  // connection check of a UDN that is never stored and waits for its query. The
  // worker handles its queue in order, so a callback still missing then never comes
  // from those items. The sentinel writes nothing and calls no host.
  testing::AssertionResult Drain(std::chrono::milliseconds limit = kWaitForLimit);

  // The number of statements recorded so far, a mark for WritesSince.
  size_t StatementMark() const;
  // The INSERT, UPDATE and DELETE statements recorded after `mark`.
  std::vector<std::wstring> WritesSince(size_t mark) const;

  // The UDN as the host receives it.
  static std::wstring Wide(const std::string& text);

  const bool privateNetwork_;
  RegistryFile registry_;
  TestDatabase database_;
  StatementRecorder recorder_;
  RegisteredComponent component_;
  HostCallRecorder host_;
  DeviceSearcher searcher_;

 private:
  std::chrono::steady_clock::time_point started_;
  int drains_ = 0;
};

#endif  // TEVDS_TESTS_INTEGRATION_LIBRARYSEARCH_H_
