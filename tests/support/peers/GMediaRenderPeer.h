// GMediaRenderPeer: a running gmediarender media renderer, owned by the object,
// playing to GStreamer's fakesink and logging to a file of its own. Usable only
// inside a namespace made by tests/netns/netns-run --veth: gmediarender refuses the
// loopback interface, so it serves on tv1 by default. Several may run side by side
// with distinct ports and UUIDs.
//
// Not thread-safe; use it from the thread that created it.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_GMEDIARENDERPEER_H_
#define TEVDS_TESTS_SUPPORT_PEERS_GMEDIARENDERPEER_H_

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"

class GMediaRenderPeer {
 public:
  struct Options {
    std::string iface = "tv1";  // -I
    int port = 49494;           // -p; libupnp moves on to the next port when taken
    std::string uuid;           // -u, without "uuid:"; empty: a random one
    std::string friendlyName = "tevds gmediarender";  // -f
    std::chrono::milliseconds readyTimeout = std::chrono::seconds(30);
  };

  // Starts gmediarender and waits until it has announced itself (ssdp:alive), its
  // description URL answers and it has logged that it is ready. Throws
  // std::runtime_error (with the end of its log) when the process is not in a
  // private namespace, gmediarender is missing, or it does not answer in time.
  explicit GMediaRenderPeer(const Options& options);
  GMediaRenderPeer();
  // Terminate() when still running.
  ~GMediaRenderPeer();
  GMediaRenderPeer(const GMediaRenderPeer&) = delete;
  GMediaRenderPeer& operator=(const GMediaRenderPeer&) = delete;

  std::string Udn() const { return "uuid:" + uuid_; }
  // http://<address of the interface>:<port>/description.xml
  std::string DescriptionUrl() const { return descriptionUrl_; }
  std::string LogPath() const { return folder_.File("gmediarender.log"); }

  // SIGTERM (gmediarender sends its byebyes) or SIGKILL (no byebye).
  void Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Kill();

 private:
  std::string LogTail() const;
  bool WaitForLogLine(const std::string& text,
                      std::chrono::steady_clock::time_point deadline) const;

  TempDir folder_;
  std::string uuid_;
  std::string descriptionUrl_;
  std::unique_ptr<ChildProcess> process_;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_GMEDIARENDERPEER_H_
