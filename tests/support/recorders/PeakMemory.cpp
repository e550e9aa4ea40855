/*
 * Measures memory growth as the difference of two kernel figures: Reset stores the current
 * resident size in a static, and GrowthBytes subtracts it from the peak read later, so Reset has
 * to come first.
 */
#include "tests/support/recorders/PeakMemory.h"

#include <fstream>
#include <stdexcept>
#include <string>

size_t PeakMemory::residentAtReset_ = 0;

void PeakMemory::Reset() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  // The stream buffers the text, so a refused write shows only after close has flushed it.
  if (!clear) throw std::runtime_error("cannot reset the peak resident set");
  residentAtReset_ = StatusKb("VmRSS:");
}

size_t PeakMemory::GrowthBytes() {
  const size_t peak = StatusKb("VmHWM:");
  // The comparison keeps the unsigned subtraction from wrapping when the peak is the lower figure.
  return peak > residentAtReset_ ? (peak - residentAtReset_) * 1024 : 0;
}

size_t PeakMemory::StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string name = field;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size(), name) == 0) return std::stoul(line.substr(name.size()));
  }
  throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}
