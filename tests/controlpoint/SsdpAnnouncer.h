// SsdpAnnouncer: the SSDP side of a scripted root device. It sends the device's
// NOTIFY messages for upnp:rootdevice (ssdp:alive with a description URL and max-age
// of the test's choosing, ssdp:byebye) to the SSDP group from a local address, on
// that address's interface. It answers an M-SEARCH only when the test says so: a
// device that only announces is seen by its announcements alone, which lets a test
// say exactly which location a control point hears last. Its descriptions are served
// by a ScriptedHttpServer.
//
// Only for use inside the tests' private network namespace. Not thread-safe.
#ifndef TEVDS_TESTS_CONTROLPOINT_SSDPANNOUNCER_H_
#define TEVDS_TESTS_CONTROLPOINT_SSDPANNOUNCER_H_

#include <stdint.h>

#include <string>

class SsdpAnnouncer {
 public:
  // Sends from `localAddress` (any port) for the root device `udn` ("uuid:...").
  // Throws std::runtime_error when the socket cannot be set up.
  SsdpAnnouncer(const std::string& localAddress, const std::string& udn);
  ~SsdpAnnouncer();
  SsdpAnnouncer(const SsdpAnnouncer&) = delete;
  SsdpAnnouncer& operator=(const SsdpAnnouncer&) = delete;

  // One ssdp:alive naming `location`, valid for `maxAge` seconds. Throws
  // std::runtime_error when it cannot be sent.
  void Alive(const std::string& location, int maxAge);
  // One ssdp:byebye. Throws std::runtime_error when it cannot be sent.
  void Byebye();
  // One answer to an M-SEARCH for upnp:rootdevice sent from `searcher` (the
  // "address:port" it came from), naming `location`, valid for `maxAge` seconds.
  // Throws std::runtime_error when it cannot be sent.
  void Answer(const std::string& searcher, const std::string& location, int maxAge);

 private:
  void Send(const std::string& message);
  void SendTo(const std::string& message, const std::string& address, uint16_t port);

  std::string udn_;
  int fd_ = -1;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_SSDPANNOUNCER_H_
