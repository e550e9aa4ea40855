/*
 * Runs a set of device simulator processes that together present the planned number of media
 * servers to a benchmark. Start writes one configuration per process, launches them all, then
 * waits until each has printed READY. While a measurement runs, the caller keeps calling Drain to
 * consume the simulators' further output. The configurations and error logs live in the fleet's
 * folder, and the destructor ends the processes.
 */
#include "bench/e2e/SimulatorFleet.h"

#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "tests/support/peers/DeviceSimulator.h"

namespace {

// Room for the slowest start: every process announces its share at its rate, and
// hears every other process's announcements meanwhile.
std::chrono::milliseconds ReadyTimeout(const SimulatorFleet::Plan& plan) {
  // One minute plus two seconds for each second of announcing at the planned rate: 10000 devices
  // at 1000 per second give 80 s. The long long factor keeps the product from overflowing int.
  return std::chrono::milliseconds(60000 + 2000LL * plan.devices / std::max(plan.announceRate, 1));
}

std::string Udn(int process, int device) {
  char text[64];
  snprintf(text, sizeof text, "uuid:be%06d-0000-4000-8000-%012d", process, device);
  return text;
}

}  // namespace

SimulatorFleet::SimulatorFleet(const Plan& plan) : plan_(plan) {}

SimulatorFleet::~SimulatorFleet() {
  // Signals every process before waiting for the first, so that they shut down side by side rather
  // than one after another.
  for (auto& process : processes_) kill(process->Pid(), SIGTERM);
  for (auto& process : processes_) process->Stop(SIGTERM, std::chrono::seconds(30));
}

std::string SimulatorFleet::SourceText(int entries, int index) {
  std::string text;
  for (int entry = 0; entry < entries; ++entry) {
    if (!text.empty()) text += ',';
    // The device's index modulo 10 picks the profile name, so devices 3 and 13 offer identical
    // text.
    text += "http-get:*:audio/x-bench-" + std::to_string(entry) + ":DLNA.ORG_PN=BENCH" +
            std::to_string(index % 10) + ";DLNA.ORG_OP=01";
  }
  return text;
}

std::string SimulatorFleet::ConfigText(int process, int devices) const {
  std::vector<SimulatedDevice> roots;
  for (int device = 0; device < devices; ++device) {
    SimulatedDevice root;
    root.type = "MediaServer:1";
    root.udn = Udn(process, device);
    root.friendlyName = "Bench " + std::to_string(process) + "-" + std::to_string(device);
    root.modelName = "tevds bench";
    root.dlnaDoc = "DMS-1.50";
    root.source = SourceText(plan_.entries, device);
    root.delayMs = plan_.delayMs;
    roots.push_back(root);
  }
  return DeviceSimulator::ConfigText(roots);
}

bool SimulatorFleet::Start(std::string* error) {
  int processes = std::max(1, std::min(plan_.processes, plan_.devices));
  int rate = std::max(1, plan_.announceRate / processes);
  for (int p = 0; p < processes; ++p) {
    // The first processes take the remainder: 1003 devices over 10 processes make three shares of
    // 101 and seven of 100.
    int devices = plan_.devices / processes + (p < plan_.devices % processes ? 1 : 0);
    std::string config = folder_.File("sim-" + std::to_string(p) + ".conf");
    std::ofstream(config, std::ios::trunc) << ConfigText(p, devices);
    std::vector<std::string> argv = {DeviceSimulator::ProgramPath(),
                                     "--config",
                                     config,
                                     "--interface",
                                     "tv1",
                                     "--first-address",
                                     "10.77." + std::to_string(10 + p) + ".1",
                                     "--shared-context",
                                     "--watch-interface",
                                     "tv0",
                                     "--announce-rate",
                                     std::to_string(rate)};
    ChildProcess::Options io;
    io.stderrPath = folder_.File("sim-" + std::to_string(p) + ".err");
    processes_.push_back(std::make_unique<ChildProcess>(argv, io));
  }
  // One deadline covers the whole fleet, and the time left is worked out anew before each read, so
  // other output cannot extend the wait.
  auto deadline = std::chrono::steady_clock::now() + ReadyTimeout(plan_);
  for (size_t p = 0; p < processes_.size(); ++p) {
    std::string line;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !processes_[p]->ReadLine(&line, left)) {
        std::ifstream errors(folder_.File("sim-" + std::to_string(p) + ".err"));
        std::string text((std::istreambuf_iterator<char>(errors)),
                         std::istreambuf_iterator<char>());
        *error = "simulator " + std::to_string(p) + " was not ready: " + text;
        // Processes already launched stay in processes_, for the destructor to stop.
        return false;
      }
      if (line == "READY") break;
    }
  }
  return true;
}

void SimulatorFleet::Drain() {
  std::string line;
  for (auto& process : processes_) {
    // Lines are discarded; a process is left once it yields none within a millisecond.
    while (process->ReadLine(&line, std::chrono::milliseconds(1))) {
    }
  }
}
