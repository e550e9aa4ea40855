/*
 * Takes one snapshot of the machine's interfaces and their flags, then looks up each name of the
 * comma-separated list in it. The first name that is unknown or down ends the check with an
 * exception that names it.
 */
#include "tools/tevds/NetworkInterfaces.h"

#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <string.h>

#include <map>
#include <sstream>

#include "tools/tevds/CommandError.h"

namespace {

[[noreturn]] void Fail(const std::string& problem) {
  throw CommandError(ExitUsage, "--interface: " + problem);
}

// The flags of every interface, by name. getifaddrs lists each link (its AF_PACKET
// entry) even when it holds no address.
std::map<std::string, unsigned> InterfaceFlags() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) Fail(std::string("cannot list the interfaces: ") + strerror(errno));
  std::map<std::string, unsigned> flags;
  for (const struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface can appear several times, once per address, so its flags are merged under one
    // key. The map copies the name, which lets the list be freed afterwards.
    if (entry->ifa_name != nullptr) flags[entry->ifa_name] |= entry->ifa_flags;
  }
  freeifaddrs(list);
  return flags;
}

}  // namespace

void NetworkInterfaces::Check(const std::string& names) {
  const std::map<std::string, unsigned> flags = InterfaceFlags();
  std::istringstream list(names);
  std::string name;
  while (std::getline(list, name, ',')) {
    const auto found = flags.find(name);
    // Names are compared exactly, without trimming: "eth0, eth1" looks up " eth1" with its space.
    if (name.empty() || found == flags.end()) {
      Fail("no network interface '" + name + "' on this machine");
    }
    if ((found->second & IFF_UP) == 0) {
      Fail("network interface '" + name + "' is down: nothing can be found on it");
    }
  }
  // getline yields no empty piece after a final comma: "eth0," gives only "eth0", so the loop
  // above never sees the missing name.
  if (!names.empty() && names.back() == ',') Fail("no network interface '' on this machine");
}
