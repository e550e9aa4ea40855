/*
 * Runs a minidlnad child process from a configuration written into a temporary folder. The
 * constructor does all the setup in order: namespace check, folders and media, configuration,
 * start, then the wait for readiness. Terminate, Kill and the destructor all end in
 * ChildProcess::Stop and differ in signal and patience.
 */
#include "tests/support/peers/MiniDlnaPeer.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/peers/PeerUtil.h"
#include "tests/support/peers/PrivateNetwork.h"

MiniDlnaPeer::MiniDlnaPeer() : MiniDlnaPeer(Options()) {}

MiniDlnaPeer::MiniDlnaPeer(const Options& options) {
  // Comes first, so that nothing is written or started when the check throws.
  PrivateNetwork::Require();
  uuid_ = options.uuid.empty() ? PeerUtil::RandomUuid() : options.uuid;
  for (const char* sub : {"media", "db", "log"}) mkdir(folder_.File(sub).c_str(), 0700);
  PeerUtil::WriteTinyWav(folder_.File("media/silence.wav"));
  // The stream is a temporary, destroyed at the end of this statement; the file is thus flushed
  // and closed before minidlnad reads it.
  std::ofstream(folder_.File("minidlna.conf"), std::ios::trunc)
      << "port=" << options.port << "\n"
      << "network_interface=" << options.iface << "\n"
      << "media_dir=A," << folder_.File("media") << "\n"
      << "friendly_name=" << options.friendlyName << "\n"
      << "db_dir=" << folder_.File("db") << "\n"
      << "log_dir=" << folder_.File("log") << "\n"
      << "uuid=" << uuid_ << "\n"
      << "inotify=no\n";
  std::string address = PrivateNetwork::InterfaceAddress(options.iface);
  descriptionUrl_ = "http://" + address + ":" + std::to_string(options.port) + "/rootDesc.xml";

  // It answers HTTP before it answers searches; its first ssdp:alive tells when it
  // does both.
  auto deadline = std::chrono::steady_clock::now() + options.readyTimeout;
  if (!PeerUtil::StartAnnounced({"minidlnad", "-S", "-f", folder_.File("minidlna.conf"), "-P",
                                 folder_.File("minidlna.pid")},
                                folder_, options.iface, Udn(), descriptionUrl_, deadline,
                                &process_)) {
    // The destructor does not run when the constructor throws, and StartAnnounced leaves the
    // process running on false, so it is stopped here. This also comes before LogTail, which then
    // reads the finished logs.
    process_->Stop(SIGKILL, std::chrono::seconds(5));
    throw std::runtime_error("minidlna did not announce itself and answer " + descriptionUrl_ +
                             ": " + LogTail());
  }
}

MiniDlnaPeer::~MiniDlnaPeer() { Terminate(); }

void MiniDlnaPeer::Terminate(std::chrono::milliseconds timeout) {
  process_->Stop(SIGTERM, timeout);
}

void MiniDlnaPeer::Kill() { process_->Stop(SIGKILL, std::chrono::seconds(10)); }

// Joins the ends of both files, since a failure before the log is opened can show up on standard
// error alone.
std::string MiniDlnaPeer::LogTail() const {
  return PeerUtil::Tail(LogPath()) + PeerUtil::Tail(folder_.File("stderr.txt"));
}
