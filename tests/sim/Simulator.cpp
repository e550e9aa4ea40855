/*
 * Runs a set of simulated devices from a configuration through one GLib main loop and reports
 * their state on stdout as DEVICE, READY, WITHDRAWN, VANISHED and BACK lines. Start-up loads the
 * configuration, settles an address per root, prepares the roots and only then announces them.
 * From there phase_ decides what a signal or a progress report means: announcing leads to serving,
 * leaving to away, away back to announcing, and withdrawing ends the loop. OnProgress completes a
 * phase once the roots have reached it, and firstPending_ counts the leading roots that already
 * have, so whoever opens a new round sets it back to 0.
 */
#include "tests/sim/Simulator.h"

#include <glib-unix.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "tests/sim/LocalNetwork.h"
#include "tests/sim/SimConfig.h"

namespace {

// Bounds on waiting for our own announcements to come back from the multicast
// group; a device sends a byebye and then an alive per resource, spaced by the
// message delay.
constexpr guint kAnnounceTimeoutMs = 20000;
constexpr guint kWithdrawTimeoutMs = 10000;

// A staggered announcement makes a batch of roots available every tick.
constexpr guint kAnnounceTickMs = 100;

// A shared context hears the announcements of every device in the namespace.
constexpr int kSharedReceiveBufferBytes = 8 << 20;

int CountRootsWithoutAddress(const std::vector<DeviceConfig>& roots) {
  int count = 0;
  for (const DeviceConfig& root : roots) count += root.address.empty() ? 1 : 0;
  return count;
}

}  // namespace

// Teardown order matters: the watch goes first because its callback walks sharedContexts_, and the
// roots go before the shared contexts they were added to. Only a folder made by Prepare is
// deleted, never one passed as workDir. The error_code overload keeps a failed deletion from
// throwing out of the destructor.
Simulator::~Simulator() {
  watch_.reset();
  roots_.clear();
  sharedContexts_.clear();
  if (announceTimer_ != 0) g_source_remove(announceTimer_);
  if (timeout_ != 0) g_source_remove(timeout_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (ownsFolder_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

int Simulator::Run(const Options& options) {
  std::string error;
  if (!Prepare(options, &error)) {
    fprintf(stderr, "tevds-devsim: %s\n", error.c_str());
    return 1;
  }
  // The loop must exist before the handlers below, since OnSignal and Fail quit it. GLib
  // dispatches these handlers from the main context and not inside the real signal handler, so
  // they may print, allocate and change the phase.
  loop_ = g_main_loop_new(nullptr, FALSE);
  guint term = g_unix_signal_add(SIGTERM, OnSignal, this);
  guint interrupt = g_unix_signal_add(SIGINT, OnSignal, this);
  guint leave = g_unix_signal_add(SIGUSR1, OnLeaveSignal, this);
  guint comeBack = g_unix_signal_add(SIGUSR2, OnReturnSignal, this);
  guint vanish = g_unix_signal_add(SIGHUP, OnVanishSignal, this);
  if (StartRoots(options, &error)) {
    // Staggered roots get extra time on top of the fixed limit: 500 roots at a rate of 50 per
    // second add 500 * 1000 / 50 = 10000 ms, giving 30000 ms in all.
    guint staggering =
        options.announceRate > 0
            ? static_cast<guint>(roots_.size() * 1000 / static_cast<size_t>(options.announceRate))
            : 0;
    timeout_ = g_timeout_add(kAnnounceTimeoutMs + staggering, OnTimeout, this);
    AnnounceRoots(options);
    // Needed for an empty configuration: with no roots no announcement ever comes back, and this
    // call is what prints READY.
    OnProgress();
    g_main_loop_run(loop_);
  } else {
    Fail(error);
  }
  g_source_remove(term);
  g_source_remove(interrupt);
  g_source_remove(leave);
  g_source_remove(comeBack);
  g_source_remove(vanish);
  return status_;
}

// Loads the configuration first, so a bad one fails before any folder is created. An empty logPath
// is no error; the log is then simply not opened.
bool Simulator::Prepare(const Options& options, std::string* error) {
  if (!SimConfig::Load(options.configPath, &configs_, error)) return false;
  if (!options.workDir.empty()) {
    folder_ = options.workDir;
  } else {
    g_autoptr(GError) gerror = nullptr;
    g_autofree gchar* folder = g_dir_make_tmp("tevds-devsim-XXXXXX", &gerror);
    if (folder == nullptr) {
      *error = std::string("no temporary folder: ") + gerror->message;
      return false;
    }
    folder_ = folder;
    ownsFolder_ = true;
  }
  return options.logPath.empty() || log_.Open(options.logPath, error);
}

bool Simulator::StartRoots(const Options& options, std::string* error) {
  std::string first = options.firstAddress.empty() ? "127.0.1.1" : options.firstAddress;
  int unaddressed = CountRootsWithoutAddress(configs_);
  if (options.sharedContext && unaddressed > 1) unaddressed = 1;
  std::vector<std::string> planned;
  if (!LocalNetwork::Plan(first, unaddressed, &planned, error)) return false;
  std::vector<std::string> addresses;
  size_t next = 0;
  for (const DeviceConfig& root : configs_) {
    if (!root.address.empty()) {
      addresses.push_back(root.address);
    } else {
      addresses.push_back(planned[next]);
      if (!options.sharedContext) ++next;
    }
  }
  if (!LocalNetwork::EnsureAddresses(options.iface, addresses, folder_, error)) return false;

  for (size_t i = 0; i < configs_.size(); ++i) {
    SharedContext* shared = nullptr;
    std::string folder;
    if (options.sharedContext) {
      shared = SharedContextOf(options, addresses[i], error);
      if (shared == nullptr) return false;
      folder = folder_ + "/shared-" + addresses[i];
    } else {
      folder = folder_ + "/root-" + std::to_string(i + 1);
      if (g_mkdir(folder.c_str(), 0700) != 0) {
        *error = "cannot create " + folder;
        return false;
      }
    }
    // The root keeps a reference to its configuration and a pointer to the log, so configs_ must
    // not grow or be reassigned from here on.
    roots_.push_back(std::make_unique<SimulatedRoot>(configs_[i], options.iface, addresses[i],
                                                     static_cast<guint>(options.messageDelayMs),
                                                     folder, &log_, [this] { OnProgress(); }));
    // Joining the shared context has to come before Prepare, which would otherwise set the root up
    // on a context of its own. The numbered file name keeps roots apart that share a folder.
    if (shared != nullptr)
      shared->Add(roots_.back().get(), "root-" + std::to_string(i + 1) + ".xml");
    if (!roots_.back()->Prepare(error)) return false;
  }
  return options.watchInterface.empty() || WatchAnnouncements(options, error);
}

// Called after every root is prepared, so sharedContexts_ is complete by the time announcements
// are passed on. Each one goes to all shared contexts, whichever address it came from.
bool Simulator::WatchAnnouncements(const Options& options, std::string* error) {
  if (!options.sharedContext) {
    *error = "watching the announcements elsewhere needs the shared context";
    return false;
  }
  watch_ = std::make_unique<AnnouncementWatch>(
      [this](const std::string& fromIp, const std::string& nts, const std::string& usn) {
        for (auto& [address, shared] : sharedContexts_) shared->HearAnnouncement(fromIp, nts, usn);
      });
  if (!watch_->Open(options.watchInterface, kSharedReceiveBufferBytes, error)) return false;
  // From now on the serving sockets' group messages leave the machine's own sockets
  // on that interface alone; the watch hears them at the far end.
  LocalNetwork::DisableMulticastLoop();
  return true;
}

SharedContext* Simulator::SharedContextOf(const Options& options, const std::string& address,
                                          std::string* error) {
  // The lookup inserts an empty entry for a new address, which the code below fills in, so the
  // folder and context are made once per address. After a null result StartRoots gives up, so a
  // half-made entry is not asked for again.
  std::unique_ptr<SharedContext>& shared = sharedContexts_[address];
  if (shared) return shared.get();
  std::string folder = folder_ + "/shared-" + address;
  if (g_mkdir(folder.c_str(), 0700) != 0) {
    *error = "cannot create " + folder;
    return nullptr;
  }
  shared = std::make_unique<SharedContext>();
  if (!shared->Open(options.iface, address, kSharedReceiveBufferBytes, error)) return nullptr;
  return shared.get();
}

void Simulator::AnnounceRoots(const Options& options) {
  if (options.announceRate <= 0) {
    for (const auto& root : roots_) root->Announce();
    nextToAnnounce_ = roots_.size();
    return;
  }
  // A rate of 50 per second gives 50 * 100 / 1000 = 5 roots per tick. Rates below 10 round down to
  // 0 and are raised to 1, as the cursor would otherwise never advance.
  announcePerTick_ = static_cast<size_t>(options.announceRate) * kAnnounceTickMs / 1000;
  if (announcePerTick_ == 0) announcePerTick_ = 1;
  // The first batch goes out at once; the timer is only needed when roots are left over.
  OnAnnounceTick(this);
  if (nextToAnnounce_ < roots_.size()) {
    announceTimer_ = g_timeout_add(kAnnounceTickMs, OnAnnounceTick, this);
  }
}

gboolean Simulator::OnAnnounceTick(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  size_t end =
      std::min(simulator->roots_.size(), simulator->nextToAnnounce_ + simulator->announcePerTick_);
  while (simulator->nextToAnnounce_ < end)
    simulator->roots_[simulator->nextToAnnounce_++]->Announce();
  if (simulator->nextToAnnounce_ < simulator->roots_.size()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys the timer, so its id is cleared to keep BeginWithdrawal and
  // the destructor from removing it a second time.
  simulator->announceTimer_ = 0;
  return G_SOURCE_REMOVE;
}

void Simulator::OnProgress() {
  // Every announcement that comes back calls this; the cursor keeps that from
  // walking every root each time.
  if (phase_ == Phase::kAnnouncing) {
    while (firstPending_ < roots_.size() && roots_[firstPending_]->Announced()) ++firstPending_;
    if (firstPending_ < roots_.size()) return;
    if (timeout_ != 0) g_source_remove(timeout_);
    timeout_ = 0;
    phase_ = Phase::kServing;
    // The DEVICE lines appear only in the first round; after a Return just READY is printed again.
    for (size_t i = 0; i < roots_.size() && !printedDevices_; ++i) {
      const auto& root = roots_[i];
      printf("DEVICE\t%s\t%s\t%s\n", root->Config().udn.c_str(), root->Location().c_str(),
             root->Address().c_str());
    }
    printedDevices_ = true;
    printf("READY\n");
    // A piped stdout is block buffered, so without the flush a process waiting for READY would not
    // see it.
    fflush(stdout);
    if (leaveWhenServing_) {
      // Cleared before the call because Leave runs OnProgress again from inside this one.
      leaveWhenServing_ = false;
      Leave();
    }
  } else if (phase_ == Phase::kLeaving) {
    while (firstPending_ < roots_.size() && roots_[firstPending_]->Withdrawn()) ++firstPending_;
    if (firstPending_ < roots_.size()) return;
    phase_ = Phase::kAway;
    printf("WITHDRAWN\n");
    fflush(stdout);
    if (returnWhenAway_) {
      returnWhenAway_ = false;
      Return();
    }
  } else if (phase_ == Phase::kWithdrawing) {
    // Roots that were never made available have nothing to withdraw.
    while (firstPending_ < nextToAnnounce_ && roots_[firstPending_]->Withdrawn()) ++firstPending_;
    if (firstPending_ < nextToAnnounce_) return;
    g_main_loop_quit(loop_);
  }
}

// Entered from the announcing or the serving phase, so the announcement limit and the stagger
// timer may still be running and are stopped first. Only the first nextToAnnounce_ roots are
// withdrawn, the same bound OnProgress waits for. The closing OnProgress ends the loop when there
// is nothing to wait for.
void Simulator::BeginWithdrawal() {
  if (timeout_ != 0) g_source_remove(timeout_);
  if (announceTimer_ != 0) g_source_remove(announceTimer_);
  announceTimer_ = 0;
  phase_ = Phase::kWithdrawing;
  firstPending_ = 0;
  timeout_ = g_timeout_add(kWithdrawTimeoutMs, OnTimeout, this);
  for (size_t i = 0; i < nextToAnnounce_; ++i) roots_[i]->Withdraw();
  OnProgress();
}

void Simulator::Fail(const std::string& message) {
  fprintf(stderr, "tevds-devsim: %s\n", message.c_str());
  status_ = 1;
  g_main_loop_quit(loop_);
}

// A request that comes while still announcing is remembered and carried out after READY. In the
// remaining phases it is dropped.
gboolean Simulator::OnLeaveSignal(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  if (simulator->phase_ == Phase::kServing) {
    simulator->Leave();
  } else if (simulator->phase_ == Phase::kAnnouncing) {
    simulator->leaveWhenServing_ = true;
  }
  return G_SOURCE_CONTINUE;
}

gboolean Simulator::OnReturnSignal(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  if (simulator->phase_ == Phase::kAway) {
    simulator->Return();
  } else if (simulator->phase_ == Phase::kLeaving) {
    simulator->returnWhenAway_ = true;
  }
  return G_SOURCE_CONTINUE;
}

void Simulator::Leave() {
  phase_ = Phase::kLeaving;
  firstPending_ = 0;
  for (const auto& root : roots_) root->Withdraw();
  OnProgress();
}

// OnProgress must wait until the loop is through: a root's Announced() starts afresh only with its
// own Announce, and before that may still hold the result of the previous round.
void Simulator::Return() {
  phase_ = Phase::kAnnouncing;
  firstPending_ = 0;
  for (const auto& root : roots_) root->Announce();
  OnProgress();
}

// Works as a toggle while serving: if at least one root has vanished, all are told to return,
// otherwise all are told to vanish. The phase stays kServing, so the next SIGHUP can reverse it.
gboolean Simulator::OnVanishSignal(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  if (simulator->phase_ != Phase::kServing) return G_SOURCE_CONTINUE;
  bool back = false;
  for (const auto& root : simulator->roots_) back = back || root->IsVanished();
  std::string error;
  for (const auto& root : simulator->roots_) {
    if (!back) {
      root->Vanish();
    } else if (!root->Return(&error)) {
      simulator->Fail(error);
      return G_SOURCE_CONTINUE;
    }
  }
  printf(back ? "BACK\n" : "VANISHED\n");
  fflush(stdout);
  return G_SOURCE_CONTINUE;
}

// The first signal starts an orderly withdrawal; a second one during it quits at once without
// waiting for the byebyes.
gboolean Simulator::OnSignal(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  // Devices that left (or are leaving) on SIGUSR1 have said their byebyes already.
  if (simulator->phase_ == Phase::kWithdrawing || simulator->phase_ == Phase::kLeaving ||
      simulator->phase_ == Phase::kAway) {
    g_main_loop_quit(simulator->loop_);
  } else {
    simulator->BeginWithdrawal();
  }
  // The source has to stay installed, because Run removes all signal sources by id after the loop.
  return G_SOURCE_CONTINUE;
}

gboolean Simulator::OnTimeout(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  // This one-shot source ends when the function returns, so its id must not be left for the
  // destructor to remove.
  simulator->timeout_ = 0;
  std::string missing;
  for (const auto& root : simulator->roots_) {
    std::string part = root->MissingAnnouncements();
    if (!part.empty()) missing += (missing.empty() ? "" : " ") + part;
  }
  simulator->Fail(
      std::string(simulator->phase_ == Phase::kWithdrawing ? "byebyes" : "announcements") +
      " not seen on the multicast group: " + missing);
  return G_SOURCE_REMOVE;
}
