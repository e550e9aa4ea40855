/*
 * Walks the process's open descriptors in /proc/self/fd and raises the receive buffer of the
 * matching IPv4 datagram sockets, leaving things as they are when a step fails.
 */
#include "components/controlpoint/SsdpSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

namespace {

constexpr char SsdpGroup[] = "239.255.255.250";
constexpr int SsdpPort = 1900;

bool IsSsdpSocketOf(int fd, const in_addr& host, const in_addr& group) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) return false;
  sockaddr_in local{};
  length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET) {
    return false;
  }
  // The host address matches on any port, the group address on the SSDP port only.
  return local.sin_addr.s_addr == host.s_addr ||
         (local.sin_addr.s_addr == group.s_addr && ntohs(local.sin_port) == SsdpPort);
}

}  // namespace

void SsdpSockets::EnlargeReceiveBuffers(const std::string& hostIp, int bytes) {
  in_addr host{};
  in_addr group{};
  if (inet_pton(AF_INET, hostIp.c_str(), &host) != 1) return;
  inet_pton(AF_INET, SsdpGroup, &group);
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (struct dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    int fd = atoi(entry->d_name);
    // The listing includes the descriptor of the directory stream itself, which is passed over.
    if (fd == dirfd(fds) || !IsSsdpSocketOf(fd, host, group)) continue;
    // For 4194304 bytes asked, a reported 8388608 halves to enough and is skipped, while 425984
    // halves to 212992 and is raised.
    int current = 0;
    socklen_t length = sizeof current;
    // The kernel reports twice what was asked for.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &length) == 0 && current / 2 >= bytes) {
      continue;
    }
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  closedir(fds);
}
