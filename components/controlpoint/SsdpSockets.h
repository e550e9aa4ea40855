// SsdpSockets: the receive buffers of a context's SSDP sockets.
//
// A search is answered by every device at once, spread over the few seconds of its
// MX (and GSSDP searches three times): a thousand devices send three thousand
// answers to the context's search socket,
// and their announcements to its multicast socket. With the default buffer (about
// 200 KiB, some 150 answers) the kernel drops the answers the component thread has
// not read in time, and those devices are found only at their next announcement.
// GSSDP does not hand out its sockets, so they are found among the process's UDP
// sockets by their local address: the context's host address, or the SSDP group.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SSDPSOCKETS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SSDPSOCKETS_H_

#include <stdint.h>

#include <string>

class SsdpSockets {
 public:
  // Where SSDP's multicast messages go: the IPv4 group, and IPv6's link-local and
  // site-local groups, all at one port.
  static constexpr char Group[] = "239.255.255.250";
  static constexpr char GroupLinkLocal[] = "ff02::c";
  static constexpr char GroupSiteLocal[] = "ff05::c";
  static constexpr unsigned Port = 1900;

  // Room for some six thousand search answers, a few thousand devices answering a
  // search (the kernel counts twice the size asked for, against about 1.3 KiB per
  // datagram with its overhead). The system's net.core.rmem_max caps it: the
  // component asks, it does not force (with Debian's default of 208 KiB the sockets
  // hold some 300 answers; a host on a large network raises rmem_max).
  static constexpr int ReceiveBufferBytes = 4 << 20;

  // Gives every UDP socket of the process bound to the IPv4 address `hostIp`, or to
  // the SSDP group at port 1900, a receive buffer of at least `bytes`. Sockets with a
  // larger buffer are left as they are.
  static void EnlargeReceiveBuffers(const std::string& hostIp, int bytes = ReceiveBufferBytes);

  // The UDP socket of the process bound to the IPv4 or IPv6 address `ip` (text) at
  // `port` (a client's search socket); -1 when there is none.
  static int BoundTo(const std::string& ip, unsigned port);

  // The one UDP socket of the process bound to the multicast group `group` (text) at
  // `port` that is a member of the group on the interface of index `interfaceIndex`
  // (a client's multicast socket); -1 when there is none, or more than one.
  static int OnlyMemberOf(const std::string& group, unsigned port, unsigned interfaceIndex);

  // The datagrams the kernel has dropped on socket `fd` since it was made, its
  // receive buffer being full (SO_MEMINFO); 0 when it cannot tell.
  static uint32_t Dropped(int fd);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SSDPSOCKETS_H_
