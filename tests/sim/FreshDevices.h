// FreshDevices: the fresh root devices of a hostile root (newUdnsPerSecond,
// answersWithNewUdn): copies of it under new UDNs, announced at a steady rate (a
// flood of new USNs) and given in answer to M-SEARCHes. Each one's LOCATION is
// `locationPrefix` + its uuid + ".xml", which the root serves.
//
// The messages go out from the root's address, on its interface, through a socket of
// this object's own. The simulator's thread only.
#ifndef TEVDS_TESTS_SIM_FRESHDEVICES_H_
#define TEVDS_TESTS_SIM_FRESHDEVICES_H_

#include <glib.h>

#include <string>

class FreshDevices {
 public:
  FreshDevices(std::string address, std::string locationPrefix, int perSecond, bool answers);
  ~FreshDevices();
  FreshDevices(const FreshDevices&) = delete;
  FreshDevices& operator=(const FreshDevices&) = delete;

  // Opens the socket and starts announcing. False with a message in `error`.
  bool Start(std::string* error);
  // Stops announcing and answering.
  void Stop();
  // An M-SEARCH for `target` came from `fromIp`:`fromPort`.
  void Searched(const char* fromIp, guint fromPort, const char* target);

 private:
  static gboolean OnTick(gpointer self);
  // A fresh device: its USN for upnp:rootdevice, and its LOCATION.
  void Fresh(std::string* usn, std::string* location) const;
  void SendTo(const std::string& message, const char* ip, guint port);

  const std::string address_;
  const std::string locationPrefix_;
  const int perSecond_;
  const bool answers_;
  int socket_ = -1;
  guint timer_ = 0;
  double due_ = 0;
};

#endif  // TEVDS_TESTS_SIM_FRESHDEVICES_H_
