/*
 * Gives benchmark programs a start-up guard and their measurements, reading memory from /proc and
 * leaving the network questions to LocalNetwork.
 */
#include "bench/support/BenchEnvironment.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/sim/LocalNetwork.h"

bool BenchEnvironment::RequirePrivateNetwork(const char* program) {
  std::string reason;
  if (LocalNetwork::IsPrivate(&reason)) return true;
  fprintf(stderr,
          "%s: refusing to run outside a private network namespace (%s); run it through "
          "tests/netns/netns-run --veth\n",
          program, reason.c_str());
  return false;
}

long BenchEnvironment::ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // In a line such as "VmRSS:   1234 kB", stol skips the padding after the six-character label
    // and stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

unsigned long BenchEnvironment::DroppedDatagrams() { return LocalNetwork::DroppedDatagrams(); }

double BenchEnvironment::Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  // Four values give middle 2, so indexes 1 and 2 are averaged; three give index 1 alone.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
