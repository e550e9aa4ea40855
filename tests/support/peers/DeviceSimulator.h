// DeviceSimulator: a running tevds-devsim publishing the given root devices, owned
// by the object. Usable only inside a namespace made by tests/netns/netns-run.
//
//   DeviceSimulator sim({server, renderer});          // waits for READY
//   std::string url = sim.DescriptionUrl(server.udn);
//   ... SimulatorLog::Read(sim.LogPath()) ...
//   sim.Terminate();                                   // byebyes; or sim.Kill()
//
// Not thread-safe; use it from the thread that created it.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_DEVICESIMULATOR_H_
#define TEVDS_TESTS_SUPPORT_PEERS_DEVICESIMULATOR_H_

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"
#include "tests/support/peers/SimulatedDevice.h"

class DeviceSimulator {
 public:
  struct Options {
    std::string iface = "lo";  // the interface the devices serve on
    // The address of the first root device without one of its own; the next ones
    // follow. Empty: 127.0.1.1 on lo, 10.77.1.1 elsewhere. Simulators sharing a
    // namespace need ranges of their own.
    std::string firstAddress;
    int messageDelayMs = 10;  // spacing of each device's SSDP messages
    // Root devices without an address of their own all serve on the first address,
    // sharing one context (tevds-devsim --shared-context).
    bool sharedContext = false;
    int announceRate = 0;  // root devices made available per second; 0: all at once
    // With sharedContext: the interface the simulator watches its announcements
    // arrive on (tevds-devsim --watch-interface); empty: it hears them come back.
    std::string watchInterface;
    std::chrono::milliseconds readyTimeout = std::chrono::seconds(30);
  };

  // Writes the configuration, starts the simulator and waits until it reports
  // READY. Throws std::runtime_error (with the simulator's standard error) when the
  // process is not in a private namespace, the simulator is not built, or it fails
  // or is not ready within options.readyTimeout.
  explicit DeviceSimulator(const std::vector<SimulatedDevice>& roots);
  DeviceSimulator(const std::vector<SimulatedDevice>& roots, const Options& options);
  // Terminate() when still running, so the devices say byebye. Unless Kill() was
  // called, a simulator that did not end with status 0 (a crash, a sanitizer
  // report, byebyes not seen) adds a failure to the current test.
  ~DeviceSimulator();
  DeviceSimulator(const DeviceSimulator&) = delete;
  DeviceSimulator& operator=(const DeviceSimulator&) = delete;

  // The UDNs of the root devices in the order given (random ones included).
  const std::vector<std::string>& RootUdns() const { return udns_; }
  // The description URL and address of root device `udn`; throw std::out_of_range
  // for an unknown UDN.
  std::string DescriptionUrl(const std::string& udn) const;
  std::string Address(const std::string& udn) const;

  // The request log (see SimulatorLog) and the configuration written.
  std::string LogPath() const { return folder_.File("requests.log"); }
  std::string ConfigPath() const { return folder_.File("devices.conf"); }
  // What the simulator wrote on standard error so far.
  std::string Errors() const;

  // SIGTERM: the simulator sends its byebyes and ends. Returns its exit status (0
  // when every byebye went out; 128 + N after signal N); the process is gone
  // either way. Later calls return the same status.
  int Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // SIGKILL: the devices vanish without a byebye.
  void Kill();
  // SIGUSR1: the devices say byebye and the simulator keeps running; true once every
  // byebye went out (WITHDRAWN). SIGUSR2: they are announced again; true once every
  // announcement went out (READY). False when that takes longer than `timeout`.
  bool Leave(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Return(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // SIGUSR1 and at once SIGUSR2, as a benchmark sends them when its control point saw
  // every device leave: true once the devices left and came back (WITHDRAWN, READY).
  bool LeaveAndReturn(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // SIGHUP: the devices configured with `vanish` go silent without a byebye, as after
  // SIGKILL or SIGSTOP (VANISHED); the next call (ComeBack) makes them answer again,
  // unannounced (BACK). False when that takes longer than `timeout`.
  bool Vanish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool ComeBack(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool Running();

  // The configuration text for `roots` (exposed for tests of the format).
  static std::string ConfigText(const std::vector<SimulatedDevice>& roots);
  // The path of the tevds-devsim program (TEVDS_DEVSIM overrides the built one).
  static std::string ProgramPath();

 private:
  void WaitForReady(std::chrono::milliseconds timeout);
  // Sends `signal`, then reads lines until `line` within `timeout`.
  bool SignalAndWaitFor(int signal, const std::string& line, std::chrono::milliseconds timeout);
  // Reads lines until `line` before `deadline`.
  bool WaitForLine(const std::string& line, std::chrono::steady_clock::time_point deadline);

  TempDir folder_;
  std::unique_ptr<ChildProcess> process_;
  bool killed_ = false;
  std::vector<std::string> udns_;
  std::map<std::string, std::pair<std::string, std::string>> roots_;  // udn: url, address
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_DEVICESIMULATOR_H_
