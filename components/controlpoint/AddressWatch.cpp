/*
 * Turns kernel reports of link and address changes into a callback, and lists the matching
 * addresses of this host on request. The callback carries no data, so its receiver has to call
 * Current to learn what changed. Current asks the system afresh each time and keeps nothing
 * between calls, with Wanted deciding entry by entry.
 */
#include "components/controlpoint/AddressWatch.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

AddressWatch::AddressWatch(std::vector<std::string> interfaces, bool ipv6,
                           std::function<void()> changed)
    : interfaces_(std::move(interfaces)),
      ipv6_(ipv6),
      changed_(std::move(changed)),
      notices_(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | (ipv6 ? RTMGRP_IPV6_IFADDR : 0)) {
  // Without the socket source_ stays null and changed_ never runs, but Current still works.
  if (!notices_.IsOpen()) return;
  source_ = g_unix_fd_source_new(notices_.Fd(), G_IO_IN);
  g_source_set_callback(source_, G_SOURCE_FUNC(&AddressWatch::OnReadable), this, nullptr);
  g_source_attach(source_, g_main_context_get_thread_default());
}

AddressWatch::~AddressWatch() {
  if (source_ != nullptr) {
    // Detaches the source from its context, so that OnReadable cannot run with a dangling `self`;
    // the unref then drops the creation reference.
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

// The list is read again whole after the reports, however many were read at once.
gboolean AddressWatch::OnReadable(gint, GIOCondition, gpointer self) {
  auto* watch = static_cast<AddressWatch*>(self);
  watch->notices_.Take();
  watch->changed_();
  return G_SOURCE_CONTINUE;
}

bool AddressWatch::Wanted(const char* interface, unsigned flags, int family) const {
  if (family != AF_INET && !(ipv6_ && family == AF_INET6)) return false;
  // Loopback passes without the multicast flag; a point-to-point tunnel fails even with it.
  if ((flags & IFF_UP) == 0 || (flags & (IFF_MULTICAST | IFF_LOOPBACK)) == 0 ||
      (flags & IFF_POINTOPOINT) != 0) {
    return false;
  }
  // Names must match exactly, and an empty interfaces_ matches nothing.
  return interface != nullptr &&
         std::find(interfaces_.begin(), interfaces_.end(), interface) != interfaces_.end();
}

std::vector<AddressWatch::Address> AddressWatch::Current() const {
  std::vector<Address> current;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return current;
  for (ifaddrs* entry = all; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, so the null test must precede the read
    // of sa_family.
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
    // Drops exact repeats only: the same IP on another interface stays.
    if (std::find(current.begin(), current.end(), address) == current.end()) {
      current.push_back(std::move(address));
    }
  }
  freeifaddrs(all);
  return current;
}
