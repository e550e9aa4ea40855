// FreshDevices: the fresh root devices of a hostile root (newUdnsPerSecond,
// answersWithNewUdn): copies of it under new UDNs, announced at a steady rate (a
// flood of new USNs) and given in answer to M-SEARCHes. Each one's LOCATION is
// `locationPrefix` + its uuid + ".xml", which the root serves.
//
// The messages go out from the root's address, on its interface, through a socket of
// this object's own; or, with made-up senders, from each of those addresses in turn,
// every fresh device then naming a LOCATION on its sender's address (where nothing
// answers). The made-up addresses are either this machine's, or no one's: the socket
// is then transparent (IP_TRANSPARENT), which lets it send from an address no
// interface holds. The simulator's thread only.
#ifndef TEVDS_TESTS_SIM_FRESHDEVICES_H_
#define TEVDS_TESTS_SIM_FRESHDEVICES_H_

#include <glib.h>

#include <string>
#include <vector>

class FreshDevices {
 public:
  // `senders`: addresses the messages come from in turn, assigned to this machine or
  // (`sendersAssigned` false) to no one; empty: the root's `address` alone, with
  // LOCATIONs under `locationPrefix`.
  FreshDevices(std::string address, std::string locationPrefix, int perSecond, bool answers,
               std::vector<std::string> senders = {}, bool sendersAssigned = true);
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
  // A fresh device of the next sender: its USN for upnp:rootdevice, its LOCATION and
  // the address it is sent from.
  void Fresh(std::string* usn, std::string* location, std::string* sender);
  void SendTo(const std::string& message, const std::string& from, const char* ip, guint port);

  const std::string address_;
  const std::string locationPrefix_;
  const int perSecond_;
  const bool answers_;
  const std::vector<std::string> senders_;
  const bool sendersAssigned_;
  size_t nextSender_ = 0;
  int socket_ = -1;
  guint timer_ = 0;
  double due_ = 0;
};

#endif  // TEVDS_TESTS_SIM_FRESHDEVICES_H_
