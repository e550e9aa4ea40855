/*
 * Listens for multicast SSDP datagrams on one interface and passes the sender, NTS and USN of each
 * NOTIFY to a callback. Open() resolves the interface to an IPv4 address, joins the group there
 * and attaches the socket to the default GLib context. From then on OnReadable() empties the
 * socket whenever it has data and lets Header() pick out the fields. The GLib source holds a bare
 * pointer to the watch, so the object must stay at its address until its destructor removes the
 * source.
 */
#include "tests/sim/AnnouncementWatch.h"

#include <arpa/inet.h>
#include <glib-unix.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kGroup[] = "239.255.255.250";
constexpr int kPort = 1900;

bool FirstAddress(const std::string& iface, in_addr* address) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (struct ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // An interface without an address is listed with a null ifa_addr, and one interface may have
    // several entries, one per address family.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (iface != entry->ifa_name) continue;
    *address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
    found = true;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

AnnouncementWatch::AnnouncementWatch(Listener listener) : listener_(std::move(listener)) {}

AnnouncementWatch::~AnnouncementWatch() {
  // The source goes before the descriptor, so the main loop never polls a closed one or calls back
  // into a destroyed watch.
  if (source_ != 0) g_source_remove(source_);
  if (fd_ >= 0) close(fd_);
}

bool AnnouncementWatch::Open(const std::string& iface, int receiveBufferBytes, std::string* error) {
  in_addr local{};
  if (!FirstAddress(iface, &local)) {
    *error = "the interface " + iface + " has no IPv4 address to watch the announcements on";
    return false;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    *error = "no socket to watch the announcements";
    return false;
  }
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Only this socket's own membership counts: the group traffic of the serving
  // interface stays out.
  int off = 0;
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
  // The forced size may exceed the system's limit but needs privilege; without it, the plain
  // option settles for what the limit allows.
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes) !=
      0) {
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  }
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &group.sin_addr);
  ip_mreq membership{};
  membership.imr_multiaddr = group.sin_addr;
  membership.imr_interface = local;
  // Binding to the group address rather than to any address keeps unicast datagrams for this port
  // out.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0 ||
      setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    *error = "cannot join the SSDP group on " + iface + ": " + strerror(errno);
    return false;
  }
  source_ = g_unix_fd_add(fd_, G_IO_IN, OnReadable, this);
  return true;
}

std::string AnnouncementWatch::Header(const std::string& message, const std::string& name) {
  // The search starts at the first line break, so the request line is never taken for a header.
  size_t line = message.find("\r\n");
  while (line != std::string::npos) {
    size_t start = line + 2;
    size_t end = message.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    size_t colon = message.find(':', start);
    // Comparing lengths first keeps NT from matching NTS. Only the first colon divides the line:
    // "USN: uuid:a::b" gives "uuid:a::b".
    if (colon != std::string::npos && colon < end && colon - start == name.size() &&
        g_ascii_strncasecmp(message.c_str() + start, name.c_str(), name.size()) == 0) {
      size_t value = message.find_first_not_of(' ', colon + 1);
      return value < end ? message.substr(value, end - value) : std::string();
    }
    line = end;
  }
  return std::string();
}

gboolean AnnouncementWatch::OnReadable(gint fd, GIOCondition, gpointer self) {
  auto* watch = static_cast<AnnouncementWatch*>(self);
  char buffer[2048];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got =
        recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // The socket does not block, so an empty queue ends the loop with an error instead of stalling
    // the main loop.
    if (got <= 0) break;
    std::string message(buffer, static_cast<size_t>(got));
    if (message.rfind("NOTIFY ", 0) != 0) continue;
    char address[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    watch->listener_(address, Header(message, "NTS"), Header(message, "USN"));
  }
  return G_SOURCE_CONTINUE;
}
