// LocalNetwork: what the simulator needs from the network namespace it runs in: the
// check that it is a private one made by tests/netns/netns-run, and an IPv4 address
// of its own for each root device.
#ifndef TEVDS_TESTS_SIM_LOCALNETWORK_H_
#define TEVDS_TESTS_SIM_LOCALNETWORK_H_

#include <string>
#include <vector>

class LocalNetwork {
 public:
  // True when the process runs in a namespace made by netns-run: TEVDS_NETNS=1 is set
  // and no network interface other than lo, tv0 and tv1 exists. Otherwise false with
  // the reason in `reason`.
  static bool IsPrivate(std::string* reason);

  // `count` consecutive IPv4 addresses from `first`, skipping those whose last byte is
  // 0 or 255. Returns false with a message in `error` when `first` is not an IPv4
  // address or the range runs past 255.255.255.254.
  static bool Plan(const std::string& first, int count, std::vector<std::string>* addresses,
                   std::string* error);

  // Makes sure every address of `addresses` is assigned to some interface: a missing
  // one is added to `iface` with the prefix length of the address of `iface` whose
  // subnet holds it (SSDP libraries need an address to be listed with its netmask).
  // An IPv6 address must be on an interface already (its link-local one, or one the
  // caller added).
  // `scratch` is a folder for the batch file handed to ip(8). Returns false with a
  // message in `error` when an address fits no subnet of `iface` or ip(8) fails.
  static bool EnsureAddresses(const std::string& iface, const std::vector<std::string>& addresses,
                              const std::string& scratch, std::string* error);

  // Makes sure no address of `addresses` (IPv4 only) is assigned to any interface and
  // each lies in a subnet of `iface`, so that a connection to one asks for its owner
  // on that link and waits for an answer that never comes. Returns false with a
  // message in `error` otherwise.
  static bool CheckUnassigned(const std::string& iface, const std::vector<std::string>& addresses,
                              std::string* error);

  // Gives every UDP socket of this process a receive buffer of `bytes` (beyond
  // net.core.rmem_max where the namespace allows it). Every device's SSDP socket
  // receives the announcements of all the others; with the default buffer, a few
  // dozen devices announcing at once overflow it and lose messages, M-SEARCHes
  // included.
  static void EnlargeReceiveBuffers(int bytes);

  // The datagrams the kernel has dropped on the UDP sockets of this process, their
  // receive buffers full (SO_MEMINFO), summed.
  static unsigned long DroppedDatagrams();

  // Turns off the multicast loop of every UDP socket of this process: what it sends
  // to a group then reaches the other end of the link but no socket on this machine
  // that listens on the sending interface, itself included. Each socket then also
  // hears a group only on the interface it joined it on (IP_MULTICAST_ALL off):
  // otherwise Linux hands every group message arriving anywhere to every socket of
  // its port, and a thousand contexts multiply each message a thousandfold (the
  // kernel's UDP memory runs out and drops them, the watch's included).
  static void DisableMulticastLoop();
};

#endif  // TEVDS_TESTS_SIM_LOCALNETWORK_H_
