/*
 * Runs minidlnad as a child process on a temporary folder and lets the constructor return once the
 * server has announced itself and answers HTTP. The constructor writes the configuration and a
 * media file, starts listening, and only then starts the process, so that the first announcement
 * is not missed. The destructor stops it through Terminate.
 */
#include "tests/support/MiniDlnaPeer.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/HttpProbe.h"
#include "tests/support/PeerUtil.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SsdpProbe.h"

MiniDlnaPeer::MiniDlnaPeer() : MiniDlnaPeer(Options()) {}

MiniDlnaPeer::MiniDlnaPeer(const Options& options) {
  PrivateNetwork::Require();
  uuid_ = options.uuid.empty() ? PeerUtil::RandomUuid() : options.uuid;
  // The folders come first, as the WAV file is written into media.
  for (const char* sub : {"media", "db", "log"}) mkdir(folder_.File(sub).c_str(), 0700);
  PeerUtil::WriteTinyWav(folder_.File("media/silence.wav"));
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
  SsdpProbe announcements(PrivateNetwork::HearingAddress(options.iface));
  ChildProcess::Options io;
  io.stdoutPath = folder_.File("stdout.txt");
  io.stderrPath = folder_.File("stderr.txt");
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"minidlnad", "-S", "-f", folder_.File("minidlna.conf"), "-P",
                               folder_.File("minidlna.pid")},
      io);
  // Taken before the first wait, so both waits share one readyTimeout: of 10 seconds, an
  // announcement after 4 leaves HTTP about 6.
  auto deadline = std::chrono::steady_clock::now() + options.readyTimeout;
  bool announced = announcements.WaitForNotify(
      SsdpProbe::Has("USN", Udn() + "::upnp:rootdevice", "ssdp:alive"), options.readyTimeout);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (!announced || !HttpProbe::WaitUntilAnswering(descriptionUrl_, left)) {
    // No destructor runs for a constructor that throws, so the process is stopped here, before
    // LogTail reads its output.
    process_->Stop(SIGKILL, std::chrono::seconds(5));
    throw std::runtime_error("minidlna did not announce itself and answer " + descriptionUrl_ +
                             ": " + LogTail());
  }
}

MiniDlnaPeer::~MiniDlnaPeer() { Terminate(); }

void MiniDlnaPeer::Terminate(std::chrono::milliseconds timeout) {
  // The destructor comes here even after an earlier Terminate or Kill, so Stop has to accept a
  // process that has already ended.
  process_->Stop(SIGTERM, timeout);
}

void MiniDlnaPeer::Kill() { process_->Stop(SIGKILL, std::chrono::seconds(10)); }

std::string MiniDlnaPeer::LogTail() const {
  return PeerUtil::Tail(LogPath()) + PeerUtil::Tail(folder_.File("stderr.txt"));
}
