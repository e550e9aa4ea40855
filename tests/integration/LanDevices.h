// LanDevices: the devices of the hostile-device tests: media servers numbered by a UDN of
// their own, and the simulator options that put devices on the LAN (the veth end tv1,
// heard by the control point on tv0).
#ifndef TEVDS_TESTS_INTEGRATION_LANDEVICES_H_
#define TEVDS_TESTS_INTEGRATION_LANDEVICES_H_

#include <string>

#include "tests/support/peers/Peers.h"

class LanDevices {
 public:
  // The UDN of device `number` (a number of up to twelve digits).
  static std::string Udn(long long number) {
    return "uuid:4057c1e0-0000-4000-8000-" + std::to_string(number);
  }

  // A media server with one Source entry.
  static SimulatedDevice Server(const std::string& udn) {
    SimulatedDevice server;
    server.type = "MediaServer:1";
    server.udn = udn;
    server.source = "http-get:*:audio/mpeg:*";
    return server;
  }

  // Devices served on tv1, their addresses from `firstAddress` (empty: the simulator's
  // default there, 10.77.1.1).
  static DeviceSimulator::Options OnLan(const std::string& firstAddress = "") {
    DeviceSimulator::Options options;
    options.iface = "tv1";
    options.firstAddress = firstAddress;
    return options;
  }
};

#endif  // TEVDS_TESTS_INTEGRATION_LANDEVICES_H_
