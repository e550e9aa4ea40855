#include "components/controlpoint/AddressWatch.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

AddressWatch::AddressWatch(std::vector<std::string> interfaces, bool ipv6,
                           std::function<void()> changed)
    : interfaces_(std::move(interfaces)), ipv6_(ipv6), changed_(std::move(changed)) {
  socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (socket_ < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | (ipv6_ ? RTMGRP_IPV6_IFADDR : 0);
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket_);
    socket_ = -1;
    return;
  }
  source_ = g_unix_fd_source_new(socket_, G_IO_IN);
  g_source_set_callback(source_, G_SOURCE_FUNC(&AddressWatch::OnReadable), this, nullptr);
  g_source_attach(source_, g_main_context_get_thread_default());
}

AddressWatch::~AddressWatch() {
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  if (socket_ >= 0) close(socket_);
}

gboolean AddressWatch::OnReadable(gint fd, GIOCondition, gpointer self) {
  // The reports themselves are not parsed: the list is read again whole, which also
  // covers reports the kernel dropped (ENOBUFS) in a burst.
  char buffer[8192];
  for (;;) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno != ENOBUFS && errno != EINTR) break;
  }
  static_cast<AddressWatch*>(self)->changed_();
  return G_SOURCE_CONTINUE;
}

bool AddressWatch::Wanted(const char* interface, unsigned flags, int family) const {
  if (family != AF_INET && !(ipv6_ && family == AF_INET6)) return false;
  if ((flags & IFF_UP) == 0 || (flags & (IFF_MULTICAST | IFF_LOOPBACK)) == 0 ||
      (flags & IFF_POINTOPOINT) != 0) {
    return false;
  }
  return interface != nullptr &&
         std::find(interfaces_.begin(), interfaces_.end(), interface) != interfaces_.end();
}

std::vector<AddressWatch::Address> AddressWatch::Current() const {
  std::vector<Address> current;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return current;
  for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr ||
        !Wanted(entry->ifa_name, entry->ifa_flags, entry->ifa_addr->sa_family)) {
      continue;
    }
    GSocketAddress* socketAddress = g_socket_address_new_from_native(
        entry->ifa_addr,
        entry->ifa_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    if (socketAddress == nullptr) continue;
    gchar* text = g_inet_address_to_string(
        g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(socketAddress)));
    Address address{entry->ifa_name, text};
    g_free(text);
    g_object_unref(socketAddress);
    if (std::find(current.begin(), current.end(), address) == current.end()) {
      current.push_back(std::move(address));
    }
  }
  freeifaddrs(all);
  return current;
}
