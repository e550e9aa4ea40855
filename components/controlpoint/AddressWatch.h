// AddressWatch: the IPv4 (and, when asked, IPv6) addresses of the named network
// interfaces of this host, and word from the kernel whenever an address or an
// interface changed (a netlink socket watched from the thread's GLib main context),
// so that contexts are made for those addresses only and follow them.
//
// An address counts while its interface is up, multicast capable or loopback, and not
// point-to-point. The interface of an IPv4 address is its label (an alias such as
// "eth0:1" is an interface of its own), as GUPnP names it.
//
// Created, used and destroyed on one thread, whose thread-default main context then
// runs the change callback.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ADDRESSWATCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ADDRESSWATCH_H_

#include <glib.h>

#include <functional>
#include <string>
#include <vector>

#include "components/controlpoint/KernelNotices.h"

class AddressWatch {
 public:
  struct Address {
    std::string interface;
    std::string ip;  // as g_inet_address_to_string writes it
    bool operator==(const Address& other) const {
      return interface == other.interface && ip == other.ip;
    }
  };

  // `changed` runs from the main loop after the kernel reported changes (several
  // reports read at once give one call; lost reports give one too).
  AddressWatch(std::vector<std::string> interfaces, bool ipv6, std::function<void()> changed);
  ~AddressWatch();
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;

  // The addresses of the named interfaces as they are now.
  std::vector<Address> Current() const;

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);
  bool Wanted(const char* interface, unsigned flags, int family) const;

  std::vector<std::string> interfaces_;
  bool ipv6_;
  std::function<void()> changed_;
  KernelNotices notices_;
  GSource* source_ = nullptr;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ADDRESSWATCH_H_
