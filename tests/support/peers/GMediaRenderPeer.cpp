#include "tests/support/peers/GMediaRenderPeer.h"

#include <signal.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/peers/PeerUtil.h"
#include "tests/support/peers/PrivateNetwork.h"

GMediaRenderPeer::GMediaRenderPeer() : GMediaRenderPeer(Options()) {}

GMediaRenderPeer::GMediaRenderPeer(const Options& options) {
  PrivateNetwork::Require();
  uuid_ = options.uuid.empty() ? PeerUtil::RandomUuid() : options.uuid;
  std::string address = PrivateNetwork::InterfaceAddress(options.iface);
  descriptionUrl_ = "http://" + address + ":" + std::to_string(options.port) + "/description.xml";
  // It answers HTTP before it answers searches; its first ssdp:alive tells when it
  // does both. Only once it logs that it is ready does it handle SIGTERM (and say
  // byebye); before, SIGTERM ends it silently.
  auto deadline = std::chrono::steady_clock::now() + options.readyTimeout;
  if (!PeerUtil::StartAnnounced(
          {"gmediarender", "-I", options.iface, "-p", std::to_string(options.port), "-u", uuid_,
           "-f", options.friendlyName, "--gstout-audiosink=fakesink", "--logfile=" + LogPath()},
          folder_, options.iface, Udn(), descriptionUrl_, deadline, &process_) ||
      !WaitForLogLine("Ready for rendering.", deadline)) {
    process_->Stop(SIGKILL, std::chrono::seconds(5));
    throw std::runtime_error("gmediarender did not announce itself and answer " + descriptionUrl_ +
                             ": " + LogTail());
  }
}

GMediaRenderPeer::~GMediaRenderPeer() { Terminate(); }

bool GMediaRenderPeer::WaitForLogLine(const std::string& text,
                                      std::chrono::steady_clock::time_point deadline) const {
  while (true) {
    std::ifstream log(LogPath());
    std::string contents((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (contents.find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The log grows as start-up proceeds; look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void GMediaRenderPeer::Terminate(std::chrono::milliseconds timeout) {
  process_->Stop(SIGTERM, timeout);
}

void GMediaRenderPeer::Kill() { process_->Stop(SIGKILL, std::chrono::seconds(10)); }

std::string GMediaRenderPeer::LogTail() const {
  return PeerUtil::Tail(LogPath()) + PeerUtil::Tail(folder_.File("stderr.txt"));
}
