// PeerUtil: small helpers shared by the peer holders (MiniDlnaPeer,
// GMediaRenderPeer, DeviceSimulator).
#ifndef TEVDS_TESTS_SUPPORT_PEERS_PEERUTIL_H_
#define TEVDS_TESTS_SUPPORT_PEERS_PEERUTIL_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"

class PeerUtil {
 public:
  // Starts the real peer `argv` with its standard output and error in stdout.txt and
  // stderr.txt of `folder`, into *process, and waits until it has announced its root
  // device `udn` (ssdp:alive, heard on `iface`) and answers HTTP at `descriptionUrl`,
  // both before `deadline`. The announcements are listened for from before the
  // start, so that the first one is heard. True when both happened; the process is
  // left running either way. Throws std::runtime_error when it cannot be started.
  static bool StartAnnounced(const std::vector<std::string>& argv, const TempDir& folder,
                             const std::string& iface, const std::string& udn,
                             const std::string& descriptionUrl,
                             std::chrono::steady_clock::time_point deadline,
                             std::unique_ptr<ChildProcess>* process);
  // A random version-4 UUID in lower-case text form, without "uuid:".
  static std::string RandomUuid();
  // The last `bytes` bytes of the file at `path`; empty when it cannot be read.
  static std::string Tail(const std::string& path, size_t bytes = 2000);
  // Writes a valid WAV file of a few milliseconds of silence to `path`; throws
  // std::runtime_error when it cannot.
  static void WriteTinyWav(const std::string& path);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_PEERUTIL_H_
