/*
 * Finds sockets the process already has open by listing its descriptors in /proc/self/fd and
 * asking the kernel about each. FindUdpSocket does the walk and the callers' visitors decide:
 * BoundTo stops at the first match, EnlargeReceiveBuffers visits every socket, and OnlyMemberOf
 * goes on until a second member shows up. Descriptors found this way still belong to whoever
 * opened them and are not closed here.
 */
#include "components/controlpoint/SsdpSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include <functional>

namespace {

// Calls `visit` with each UDP socket of the process and its local address, until it
// returns true; the descriptor it stopped at, or -1.
int FindUdpSocket(const std::function<bool(int fd, const sockaddr_storage& local)>& visit) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (struct dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    int fd = atoi(entry->d_name);
    int type = 0;
    socklen_t length = sizeof type;
    // The listing includes the descriptor opendir itself uses, which is skipped. A descriptor that
    // is not a socket fails SO_TYPE, and a TCP socket reports another type.
    if (fd == dirfd(fds) || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_DGRAM) {
      continue;
    }
    sockaddr_storage local{};
    length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
    if (visit(fd, local)) {
      found = fd;
      break;
    }
  }
  closedir(fds);
  return found;
}

bool IsSsdpSocketOf(const sockaddr_storage& bound, const in_addr& host, const in_addr& group) {
  if (bound.ss_family != AF_INET) return false;
  const auto& local = reinterpret_cast<const sockaddr_in&>(bound);
  // A socket on the host address matches at whatever port it has, as a search socket's port is not
  // known here; one on the group address must be at the SSDP port.
  return local.sin_addr.s_addr == host.s_addr ||
         (local.sin_addr.s_addr == group.s_addr && ntohs(local.sin_port) == SsdpSockets::Port);
}

bool IsBoundTo(const sockaddr_storage& bound, const std::string& ip, unsigned port) {
  if (bound.ss_family == AF_INET) {
    const auto& local = reinterpret_cast<const sockaddr_in&>(bound);
    in_addr address{};
    return inet_pton(AF_INET, ip.c_str(), &address) == 1 &&
           local.sin_addr.s_addr == address.s_addr && ntohs(local.sin_port) == port;
  }
  if (bound.ss_family == AF_INET6) {
    const auto& local = reinterpret_cast<const sockaddr_in6&>(bound);
    in6_addr address{};
    return inet_pton(AF_INET6, ip.c_str(), &address) == 1 &&
           memcmp(&local.sin6_addr, &address, sizeof address) == 0 &&
           ntohs(local.sin6_port) == port;
  }
  return false;
}

}  // namespace

// A host address that is not IPv4 text leaves all sockets as they are.
void SsdpSockets::EnlargeReceiveBuffers(const std::string& hostIp, int bytes) {
  in_addr host{};
  in_addr group{};
  if (inet_pton(AF_INET, hostIp.c_str(), &host) != 1) return;
  inet_pton(AF_INET, Group, &group);
  FindUdpSocket([&](int fd, const sockaddr_storage& local) {
    if (!IsSsdpSocketOf(local, host, group)) return false;
    int current = 0;
    socklen_t length = sizeof current;
    // The kernel reports twice what was asked for.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &length) != 0 || current / 2 < bytes) {
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    // Returning false keeps the walk going, as several sockets may match.
    return false;
  });
}

int SsdpSockets::BoundTo(const std::string& ip, unsigned port) {
  return FindUdpSocket(
      [&](int, const sockaddr_storage& local) { return IsBoundTo(local, ip, port); });
}

int SsdpSockets::OnlyMemberOf(const std::string& group, unsigned port, unsigned interfaceIndex) {
  int member = -1;
  int members = 0;
  FindUdpSocket([&](int fd, const sockaddr_storage& local) {
    if (!IsBoundTo(local, group, port)) return false;
    // A socket that is no member of the group on that interface: EADDRNOTAVAIL.
    group_filter filter{};
    filter.gf_interface = interfaceIndex;
    // The socket is bound to the group, so its local address is the group to ask about. The
    // filter's source count stays zero, so no source list is asked for.
    memcpy(&filter.gf_group, &local, sizeof filter.gf_group);
    socklen_t length = sizeof filter;
    const int level = local.ss_family == AF_INET6 ? IPPROTO_IPV6 : IPPROTO_IP;
    if (getsockopt(fd, level, MCAST_MSFILTER, &filter, &length) == 0) {
      member = fd;
      ++members;
    }
    // A second member already settles the answer, so the walk stops there.
    return members > 1;
  });
  return members == 1 ? member : -1;
}

uint32_t SsdpSockets::Dropped(int fd) {
  uint32_t memory[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof memory;
  // A kernel that fills in fewer values than reach the drop counter counts as one that cannot
  // tell.
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
      length < sizeof(uint32_t) * (SK_MEMINFO_DROPS + 1)) {
    return 0;
  }
  return memory[SK_MEMINFO_DROPS];
}
