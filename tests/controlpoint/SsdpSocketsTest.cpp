// The search's SSDP sockets: room for the answers of a few thousand devices, as far
// as net.core.rmem_max allows, not the system's default; and how a client's multicast
// socket is told from the others.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "components/controlpoint/SsdpSockets.h"
#include "platform/BStr.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

// What the kernel reports for the buffer the component asks for: twice the size,
// capped at twice net.core.rmem_max.
int ExpectedReceiveBuffer() {
  long maximum = SsdpSockets::ReceiveBufferBytes;
  if (FILE* file = fopen("/proc/sys/net/core/rmem_max", "r")) {
    if (fscanf(file, "%ld", &maximum) != 1) maximum = SsdpSockets::ReceiveBufferBytes;
    fclose(file);
  }
  return 2 * static_cast<int>(std::min<long>(maximum, SsdpSockets::ReceiveBufferBytes));
}

struct UdpSocket {
  std::string address;  // local address:port
  int receiveBuffer;
};

std::vector<UdpSocket> UdpSockets() {
  std::vector<UdpSocket> sockets;
  DIR* fds = opendir("/proc/self/fd");
  while (struct dirent* entry = readdir(fds)) {
    int fd = atoi(entry->d_name);
    int type = 0;
    socklen_t length = sizeof type;
    if (entry->d_name[0] == '.' || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_DGRAM) {
      continue;
    }
    sockaddr_in local{};
    length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    int buffer = 0;
    length = sizeof buffer;
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, &length);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    sockets.push_back({std::string(text) + ":" + std::to_string(ntohs(local.sin_port)), buffer});
  }
  closedir(fds);
  return sockets;
}

// The SSDP sockets bound to the address of the context on tv0 (10.77.0.1: GSSDP's
// request and search sockets) and to the group (the multicast sockets of every
// context GUPnP made), once the context on tv0 exists.
std::vector<UdpSocket> SearchSockets() {
  std::vector<UdpSocket> found;
  for (int wait = 0; wait < 250; ++wait) {
    found.clear();
    int own = 0;
    for (const UdpSocket& socket : UdpSockets()) {
      bool mine = socket.address.rfind("10.77.0.1:", 0) == 0;
      own += mine ? 1 : 0;
      if (mine || socket.address == "239.255.255.250:1900") found.push_back(socket);
    }
    bool enlarged = true;
    for (const UdpSocket& socket : found) {
      enlarged = enlarged && socket.receiveBuffer >= ExpectedReceiveBuffer();
    }
    // The buffers are set once the context is handed to the finder, just after the
    // sockets exist.
    if (own == 2 && enlarged) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return found;
}

// A UDP socket bound to the SSDP group and port, a member of the group on `iface`.
int GroupMember(const char* iface) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&group), sizeof group));
  ip_mreqn membership{};
  membership.imr_multiaddr = group.sin_addr;
  membership.imr_ifindex = static_cast<int>(if_nametoindex(iface));
  EXPECT_EQ(0, setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership));
  return fd;
}

TEST(SsdpSocketsTest, TheSearchsSocketsHoldAThousandAnswers) {
  FinderHarness harness(L"tv0");
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  std::vector<UdpSocket> sockets = SearchSockets();
  ASSERT_GE(sockets.size(), 3u);
  for (const UdpSocket& socket : sockets) {
    EXPECT_GE(socket.receiveBuffer, ExpectedReceiveBuffer()) << socket.address;
  }
  harness.Finder()->EndSearch();
}

TEST(SsdpSocketsTest, AClientsMulticastSocketIsTheOnlyMemberOfTheGroupOnItsInterface) {
  PrivateNetwork::Require();
  const unsigned lo = if_nametoindex("lo");
  const unsigned tv0 = if_nametoindex(PrivateNetwork::kControlPointInterface);
  const int onLo = GroupMember("lo");
  EXPECT_EQ(onLo, SsdpSockets::OnlyMemberOf("239.255.255.250", 1900, lo));
  EXPECT_EQ(-1, SsdpSockets::OnlyMemberOf("239.255.255.250", 1900, tv0));
  const int onTv0 = GroupMember(PrivateNetwork::kControlPointInterface);
  EXPECT_EQ(onLo, SsdpSockets::OnlyMemberOf("239.255.255.250", 1900, lo));
  EXPECT_EQ(onTv0, SsdpSockets::OnlyMemberOf("239.255.255.250", 1900, tv0));
  // Two on one interface (two contexts of its addresses): which is whose is unknown.
  const int secondOnLo = GroupMember("lo");
  EXPECT_EQ(-1, SsdpSockets::OnlyMemberOf("239.255.255.250", 1900, lo));
  for (int fd : {onLo, onTv0, secondOnLo}) close(fd);
}

}  // namespace
