// SearchScenario: a whole search driven from outside, as a host application and the
// network drive it. The library is reached only through DeviceSearcher; the fake
// control-point component plays the network (the search's finder is Finder(0), each
// connection check creates the next one) and a real SQLite database file, in
// memory-backed storage, holds the rows. A test reads the database, the host's
// callbacks (host_) and the statements run (recorder_).
//
// Drain() is how a test waits for the library to catch up: it waits until the fake
// has delivered every event posted so far, then queues a connection check of a UDN
// that is never stored, and waits until the worker has run that check's query. The
// worker handles its queue in order, one item at a time, so by then it has finished
// every item queued before. The sentinel's query is the only trace it leaves (no
// write, no callback, no finder); Handled() leaves it out.
#ifndef TEVDS_TESTS_SCENARIO_SEARCHSCENARIO_H_
#define TEVDS_TESTS_SCENARIO_SEARCHSCENARIO_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "api/DeviceSearcher.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/MemoryTempDir.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/WaitFor.h"
#include "tests/support/recorders/HostCallRecorder.h"
#include "tests/support/recorders/StatementRecorder.h"

// How long the load tests wait for the library to catch up: generous, as their loads
// take seconds (and longer under the sanitizers and Wine).
constexpr std::chrono::milliseconds kLoadLimit{240000};

class SearchScenario : public testing::Test {
 protected:
  SearchScenario();
  // Stops the search and checks that every fake object was released.
  void TearDown() override;

  FakeFinder& SearchFinder() { return component_->Finder(0); }

  // Starts the search with host_ and waits until the worker has created its finder,
  // begun the search and finished the maintenance pass that every search starts with.
  testing::AssertionResult Start();
  // Waits until the worker has handled everything posted so far (see above).
  testing::AssertionResult Drain(std::chrono::milliseconds limit = kWaitForLimit);

  // The statements recorded so far, without the drain sentinels' queries.
  std::vector<std::wstring> Handled() const;
  // How many maintenance passes have begun so far: each begins with its cutoff query.
  size_t MaintenancePasses() const;

  // The fake device a test needs most: a media server whose ConnectionManager answers
  // Source `source` and an empty Sink.
  static ComPtr<FakeDevice> Server(const wchar_t* udn,
                                   const wchar_t* source = L"http-get:*:audio/mpeg:*");

  // Fake objects alive before the test; declared first so that it is read first.
  const long liveBefore_;
  MemoryTempDir memoryTemp_;
  RegistryFile registry_;
  TestDatabase database_;
  StatementRecorder recorder_;
  std::unique_ptr<FakeComponent> component_;
  HostCallRecorder host_;
  std::unique_ptr<DeviceSearcher> searcher_;

 private:
  int drains_;
};

#endif  // TEVDS_TESTS_SCENARIO_SEARCHSCENARIO_H_
