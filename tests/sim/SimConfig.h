// SimConfig: reads the simulator's configuration file (GKeyFile syntax: one group
// per device) into the tree of root devices. The format is documented by
// `tevds-devsim --help` (SimConfig::kFormatHelp).
#ifndef TEVDS_TESTS_SIM_SIMCONFIG_H_
#define TEVDS_TESTS_SIM_SIMCONFIG_H_

#include <string>
#include <vector>

#include "tests/sim/DeviceConfig.h"

class SimConfig {
 public:
  // The description of the file format printed by --help.
  static const char kFormatHelp[];

  // Reads `path`. On success fills `roots` with the root devices in file order, each
  // with its embedded devices, indexes assigned depth first, and returns true. On
  // failure (unreadable file, syntax error, unknown key, bad value, unknown or cyclic
  // embedded reference, no root device) returns false with a message in `error`.
  static bool Load(const std::string& path, std::vector<DeviceConfig>* roots, std::string* error);
};

#endif  // TEVDS_TESTS_SIM_SIMCONFIG_H_
