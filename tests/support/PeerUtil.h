// PeerUtil: small helpers shared by the peer holders (MiniDlnaPeer,
// GMediaRenderPeer, DeviceSimulator).
#ifndef TEVDS_TESTS_SUPPORT_PEERUTIL_H_
#define TEVDS_TESTS_SUPPORT_PEERUTIL_H_

#include <string>

class PeerUtil {
 public:
  // A random version-4 UUID in lower-case text form, without "uuid:".
  static std::string RandomUuid();
  // The last `bytes` bytes of the file at `path`; empty when it cannot be read.
  static std::string Tail(const std::string& path, size_t bytes = 2000);
  // Writes a valid WAV file of a few milliseconds of silence to `path`; throws
  // std::runtime_error when it cannot.
  static void WriteTinyWav(const std::string& path);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERUTIL_H_
