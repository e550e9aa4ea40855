// NeighbourTable: the kernel's IPv4 neighbour (ARP) table, as /proc/net/arp shows it
// for the network namespace of the process.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_NEIGHBOURTABLE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_NEIGHBOURTABLE_H_

#include <string>

class NeighbourTable {
 public:
  // The hardware address of `ip` in the text of an ARP table (the format of
  // /proc/net/arp: a heading line, then "IP HW-type Flags HW-address Mask Device"),
  // as the table writes it ("02:00:0a:4d:00:02"). Empty when the address has no
  // complete entry (absent, flags 0x0, or an all-zero address).
  static std::string FindMac(const std::string& table, const std::string& ip);
  // The same, from /proc/net/arp as it is now: the table is read again after the
  // kernel reported a change of its neighbour entries (a netlink socket of the
  // component's own), so that many lookups between two changes cost one read. Empty
  // when the file cannot be read. Any thread.
  static std::string LookupMac(const std::string& ip);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_NEIGHBOURTABLE_H_
