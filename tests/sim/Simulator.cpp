#include "tests/sim/Simulator.h"

#include <glib-unix.h>
#include <glib/gstdio.h>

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

int CountRootsWithoutAddress(const std::vector<DeviceConfig>& roots) {
  int count = 0;
  for (const DeviceConfig& root : roots) count += root.address.empty() ? 1 : 0;
  return count;
}

}  // namespace

Simulator::~Simulator() {
  roots_.clear();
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
  loop_ = g_main_loop_new(nullptr, FALSE);
  guint term = g_unix_signal_add(SIGTERM, OnSignal, this);
  guint interrupt = g_unix_signal_add(SIGINT, OnSignal, this);
  timeout_ = g_timeout_add(kAnnounceTimeoutMs, OnTimeout, this);
  if (StartRoots(options, &error)) {
    OnProgress();
    g_main_loop_run(loop_);
  } else {
    Fail(error);
  }
  g_source_remove(term);
  g_source_remove(interrupt);
  return status_;
}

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
  std::vector<std::string> planned;
  if (!LocalNetwork::Plan(first, CountRootsWithoutAddress(configs_), &planned, error)) return false;
  std::vector<std::string> addresses;
  size_t next = 0;
  for (const DeviceConfig& root : configs_)
    addresses.push_back(root.address.empty() ? planned[next++] : root.address);
  if (!LocalNetwork::EnsureAddresses(options.iface, addresses, folder_, error)) return false;

  for (size_t i = 0; i < configs_.size(); ++i) {
    std::string folder = folder_ + "/root-" + std::to_string(i + 1);
    if (g_mkdir(folder.c_str(), 0700) != 0) {
      *error = "cannot create " + folder;
      return false;
    }
    roots_.push_back(std::make_unique<SimulatedRoot>(configs_[i], options.iface, addresses[i],
                                                     static_cast<guint>(options.messageDelayMs),
                                                     folder, &log_, [this] { OnProgress(); }));
    if (!roots_.back()->Start(error)) return false;
  }
  return true;
}

void Simulator::OnProgress() {
  if (phase_ == Phase::kAnnouncing) {
    for (const auto& root : roots_) {
      if (!root->Announced()) return;
    }
    g_source_remove(timeout_);
    timeout_ = 0;
    phase_ = Phase::kServing;
    for (const auto& root : roots_) {
      printf("DEVICE\t%s\t%s\t%s\n", root->Config().udn.c_str(), root->Location().c_str(),
             root->Address().c_str());
    }
    printf("READY\n");
    fflush(stdout);
  } else if (phase_ == Phase::kWithdrawing) {
    for (const auto& root : roots_) {
      if (!root->Withdrawn()) return;
    }
    g_main_loop_quit(loop_);
  }
}

void Simulator::BeginWithdrawal() {
  if (timeout_ != 0) g_source_remove(timeout_);
  phase_ = Phase::kWithdrawing;
  timeout_ = g_timeout_add(kWithdrawTimeoutMs, OnTimeout, this);
  for (const auto& root : roots_) root->Withdraw();
  OnProgress();
}

void Simulator::Fail(const std::string& message) {
  fprintf(stderr, "tevds-devsim: %s\n", message.c_str());
  status_ = 1;
  g_main_loop_quit(loop_);
}

gboolean Simulator::OnSignal(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
  if (simulator->phase_ == Phase::kWithdrawing) {
    g_main_loop_quit(simulator->loop_);
  } else {
    simulator->BeginWithdrawal();
  }
  return G_SOURCE_CONTINUE;
}

gboolean Simulator::OnTimeout(gpointer self) {
  auto* simulator = static_cast<Simulator*>(self);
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
