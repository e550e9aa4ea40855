// Simulator: the tevds-devsim program. Publishes the root devices of a
// configuration, each on an address of its own, reports them on stdout, serves them
// until SIGTERM or SIGINT, and then withdraws them with byebyes.
//
// Standard output, one line each, flushed:
//   DEVICE <tab> <root UDN> <tab> <description URL> <tab> <address>   per root device
//   READY                     after every resource of every root device was announced
// Errors go to standard error. Runs on the main thread with the default GLib context.
#ifndef TEVDS_TESTS_SIM_SIMULATOR_H_
#define TEVDS_TESTS_SIM_SIMULATOR_H_

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/sim/DeviceConfig.h"
#include "tests/sim/RequestLog.h"
#include "tests/sim/SimulatedRoot.h"

class Simulator {
 public:
  struct Options {
    std::string configPath;
    std::string logPath;       // empty: no request log
    std::string iface = "lo";  // the interface every root device serves on
    std::string firstAddress;  // the first address handed out; empty: 127.0.1.1
    int messageDelayMs = 10;   // the spacing of each device's SSDP messages
    // An existing folder for the generated description files, left in place at the
    // end; empty: a new folder under $TMPDIR, removed at the end (not after SIGKILL).
    std::string workDir;
  };

  Simulator() = default;
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Runs until the devices are withdrawn or a start-up step fails. Returns the
  // process exit status: 0 after a clean withdrawal, 1 on any failure (reported on
  // standard error).
  int Run(const Options& options);

 private:
  enum class Phase { kAnnouncing, kServing, kWithdrawing };

  bool Prepare(const Options& options, std::string* error);
  bool StartRoots(const Options& options, std::string* error);
  void OnProgress();
  void BeginWithdrawal();
  void Fail(const std::string& message);

  static gboolean OnSignal(gpointer self);
  static gboolean OnTimeout(gpointer self);

  std::vector<DeviceConfig> configs_;
  std::string folder_;
  bool ownsFolder_ = false;
  RequestLog log_;
  std::vector<std::unique_ptr<SimulatedRoot>> roots_;
  GMainLoop* loop_ = nullptr;
  Phase phase_ = Phase::kAnnouncing;
  guint timeout_ = 0;
  int status_ = 0;
};

#endif  // TEVDS_TESTS_SIM_SIMULATOR_H_
