// MiniDlnaPeer: a running minidlna media server (Debian's minidlnad), owned by the
// object, with a configuration, database, log and media folder of its own holding
// one tiny WAV file. Usable only inside a namespace made by tests/netns/netns-run.
// It runs in the foreground (-S), so the object owns the process; several may run
// side by side with distinct ports and UUIDs.
//
// Not thread-safe; use it from the thread that created it.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_MINIDLNAPEER_H_
#define TEVDS_TESTS_SUPPORT_PEERS_MINIDLNAPEER_H_

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"

class MiniDlnaPeer {
 public:
  struct Options {
    std::string iface = "tv1";  // network_interface
    int port = 8200;
    std::string uuid;  // without "uuid:"; empty: a random one
    std::string friendlyName = "tevds minidlna";
    std::chrono::milliseconds readyTimeout = std::chrono::seconds(30);
  };

  // Starts minidlnad and waits until it has announced itself (ssdp:alive) and its
  // description URL answers. Throws
  // std::runtime_error (with the end of its log) when the process is not in a
  // private namespace, minidlnad is missing, or it does not answer in time.
  explicit MiniDlnaPeer(const Options& options);
  MiniDlnaPeer();
  // Terminate() when still running.
  ~MiniDlnaPeer();
  MiniDlnaPeer(const MiniDlnaPeer&) = delete;
  MiniDlnaPeer& operator=(const MiniDlnaPeer&) = delete;

  std::string Udn() const { return "uuid:" + uuid_; }
  // http://<address of the interface>:<port>/rootDesc.xml
  std::string DescriptionUrl() const { return descriptionUrl_; }
  std::string LogPath() const { return folder_.File("log/minidlna.log"); }

  // SIGTERM (minidlna sends its byebyes) or SIGKILL (no byebye); the process and
  // any scanner it forked are gone afterwards.
  void Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Kill();

 private:
  std::string LogTail() const;

  TempDir folder_;
  std::string uuid_;
  std::string descriptionUrl_;
  std::unique_ptr<ChildProcess> process_;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_MINIDLNAPEER_H_
