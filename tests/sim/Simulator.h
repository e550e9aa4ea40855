// Simulator: the tevds-devsim program. Publishes the root devices of a
// configuration, each on an address of its own, reports them on stdout, serves them
// until SIGTERM or SIGINT, and then withdraws them with byebyes.
//
// Standard output, one line each, flushed:
//   DEVICE <tab> <root UDN> <tab> <description URL> <tab> <address>   per root device
//   READY                     after every resource of every root device was announced
//   WITHDRAWN                 after SIGUSR1, once every byebye went out
//   VANISHED, BACK            after SIGHUP
// SIGUSR1 withdraws every device (byebyes) and keeps the program running; SIGUSR2
// then announces them again (READY once more), so that a benchmark can make the same
// devices leave and arrive again and again. A SIGUSR1 that comes while the devices
// are still being announced takes effect once they are (READY), and a SIGUSR2 while
// they are leaving once they have left (WITHDRAWN): a control point under test may
// have seen them all arrive or leave before the simulator heard its own messages.
// SIGHUP makes the roots configured to vanish go silent without a byebye, and the next
// SIGHUP brings them back (SimulatedRoot::Vanish). Errors go to standard error. Runs
// on the main thread with the default GLib context.
#ifndef TEVDS_TESTS_SIM_SIMULATOR_H_
#define TEVDS_TESTS_SIM_SIMULATOR_H_

#include <glib.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/AnnouncementWatch.h"
#include "tests/sim/DeviceConfig.h"
#include "tests/sim/RequestLog.h"
#include "tests/sim/SharedContext.h"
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
    // Root devices on the same address share one context (SharedContext); those
    // without an address of their own all take the first address.
    bool sharedContext = false;
    // Root devices made available per second, in file order; 0: all at once. A
    // thousand devices announcing at once overflow the receive buffers of whoever
    // listens.
    int announceRate = 0;
    // With sharedContext: watch the announcements arrive on this interface (the far
    // end of a veth pair, AnnouncementWatch) rather than hearing them come back on
    // the serving interface, whose multicast loop is then off. Empty: the latter.
    std::string watchInterface;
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
  enum class Phase { kAnnouncing, kServing, kLeaving, kAway, kWithdrawing };

  bool Prepare(const Options& options, std::string* error);
  bool StartRoots(const Options& options, std::string* error);
  // The shared context of `address`, opened (with its folder) the first time.
  SharedContext* SharedContextOf(const Options& options, const std::string& address,
                                 std::string* error);
  bool WatchAnnouncements(const Options& options, std::string* error);
  void AnnounceRoots(const Options& options);
  void OnProgress();
  void BeginWithdrawal();
  void Fail(const std::string& message);

  static gboolean OnSignal(gpointer self);
  static gboolean OnTimeout(gpointer self);
  static gboolean OnAnnounceTick(gpointer self);
  static gboolean OnLeaveSignal(gpointer self);
  static gboolean OnReturnSignal(gpointer self);
  static gboolean OnVanishSignal(gpointer self);
  void Leave();
  void Return();

  std::vector<DeviceConfig> configs_;
  std::string folder_;
  bool ownsFolder_ = false;
  RequestLog log_;
  std::map<std::string, std::unique_ptr<SharedContext>> sharedContexts_;  // by address
  std::unique_ptr<AnnouncementWatch> watch_;
  std::vector<std::unique_ptr<SimulatedRoot>> roots_;
  // Announcing: the roots before `nextToAnnounce_` were made available, and those
  // before `firstPending_` have been heard announced (or, withdrawing, withdrawn).
  size_t nextToAnnounce_ = 0;
  size_t announcePerTick_ = 0;
  guint announceTimer_ = 0;
  size_t firstPending_ = 0;
  GMainLoop* loop_ = nullptr;
  Phase phase_ = Phase::kAnnouncing;
  bool printedDevices_ = false;  // the DEVICE lines go out once, before the first READY
  // A SIGUSR1 heard while announcing, a SIGUSR2 while leaving.
  bool leaveWhenServing_ = false;
  bool returnWhenAway_ = false;
  guint timeout_ = 0;
  int status_ = 0;
};

#endif  // TEVDS_TESTS_SIM_SIMULATOR_H_
