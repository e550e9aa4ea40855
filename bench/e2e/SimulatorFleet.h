// SimulatorFleet: the simulated devices of a benchmark: `devices` media servers with
// `entries` Source entries each, spread over `processes` tevds-devsim processes, each
// serving all of its devices from one address of its own on the peer interface
// (tv1) through one shared context, announced a few hundred a second.
//
// Process p (from 0) serves on 10.77.(10 + p).1; the control points under test
// search from tv0. Start waits until every process reported READY; the destructor
// sends SIGTERM (the devices say byebye) and reaps the processes.
#ifndef TEVDS_BENCH_E2E_SIMULATORFLEET_H_
#define TEVDS_BENCH_E2E_SIMULATORFLEET_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"

class SimulatorFleet {
 public:
  struct Plan {
    int devices = 1000;
    int processes = 10;
    int entries = 100;
    int delayMs = 0;  // every GetProtocolInfo answer waits this long
    // Root devices announced per second, over all processes.
    int announceRate = 4000;
  };

  explicit SimulatorFleet(const Plan& plan);
  ~SimulatorFleet();
  SimulatorFleet(const SimulatorFleet&) = delete;
  SimulatorFleet& operator=(const SimulatorFleet&) = delete;

  // Starts the processes and waits until each is READY. False with a message in
  // `error` when one fails or is late.
  bool Start(std::string* error);

  // Reads what the processes printed since (READY and WITHDRAWN lines of devices
  // that leave and come back), so that no pipe fills up. Does not wait.
  void Drain();

  // The process serving the devices of process index `index`.
  pid_t Pid(size_t index) const { return processes_[index]->Pid(); }
  size_t Processes() const { return processes_.size(); }
  const Plan& Planned() const { return plan_; }

  // The Source text of device `index` of a process (the same in every process).
  static std::string SourceText(int entries, int index);

 private:
  std::string ConfigText(int process, int devices) const;

  Plan plan_;
  TempDir folder_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;
};

#endif  // TEVDS_BENCH_E2E_SIMULATORFLEET_H_
