#include "tests/sim/LocalNetwork.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <glib.h>
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace {

struct InterfaceAddress {
  std::string iface;
  uint32_t address;  // host order
  int prefix;
};

int PrefixLength(uint32_t mask) {
  int length = 0;
  while (mask & 0x80000000u) {
    ++length;
    mask <<= 1;
  }
  return length;
}

// A failed getifaddrs yields an empty list, which callers cannot tell from a machine without IPv4
// addresses.
std::vector<InterfaceAddress> Ipv4Addresses() {
  std::vector<InterfaceAddress> found;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs also lists entries that carry no address, so the null test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    uint32_t mask =
        entry->ifa_netmask == nullptr
            ? 0
            : ntohl(reinterpret_cast<sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    found.push_back({entry->ifa_name, address, PrefixLength(mask)});
  }
  freeifaddrs(list);
  return found;
}

bool Parse(const std::string& text, uint32_t* address) {
  in_addr parsed;
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

std::string Format(uint32_t address) {
  in_addr out;
  out.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &out, text, sizeof text);
  return text;
}

// A scoped address such as "fe80::1%lo" does not parse, because inet_pton takes no zone suffix.
bool IsIpv6(const std::string& text) {
  in6_addr parsed;
  return inet_pton(AF_INET6, text.c_str(), &parsed) == 1;
}

// Whether an interface holds the IPv6 address `text`.
bool Ipv6Assigned(const std::string& text) {
  in6_addr wanted;
  if (inet_pton(AF_INET6, text.c_str(), &wanted) != 1) return false;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (struct ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
    const in6_addr& own = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    // Only the 16 address bytes are compared, not the scope, so a link-local address matches on
    // whichever interface holds it.
    found = std::memcmp(&own, &wanted, sizeof wanted) == 0;
  }
  freeifaddrs(list);
  return found;
}

bool Contains(const InterfaceAddress& net, uint32_t address) {
  // Shifting a 32-bit value by 32 is undefined, hence the separate case for prefix 0, whose zero
  // mask contains every address. Prefix 24 shifts by 8 and gives 0xFFFFFF00.
  uint32_t mask = net.prefix == 0 ? 0 : ~0u << (32 - net.prefix);
  return (net.address & mask) == (address & mask);
}

}  // namespace

bool LocalNetwork::IsPrivate(std::string* reason) {
  const char* marker = getenv("TEVDS_NETNS");
  if (marker == nullptr || std::string(marker) != "1") {
    *reason = "TEVDS_NETNS=1 is not set";
    return false;
  }
  const std::set<std::string> allowed = {"lo", "tv0", "tv1"};
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) {
    *reason = "cannot list the network interfaces";
    return false;
  }
  bool isPrivate = true;
  // The array from if_nameindex ends with an entry whose index is 0. One name outside the allowed
  // set is enough to refuse.
  for (struct if_nameindex* name = names; name->if_index != 0; ++name) {
    if (allowed.count(name->if_name) == 0) {
      *reason = std::string("the namespace has the interface ") + name->if_name;
      isPrivate = false;
      break;
    }
  }
  if_freenameindex(names);
  return isPrivate;
}

bool LocalNetwork::Plan(const std::string& first, int count, std::vector<std::string>* addresses,
                        std::string* error) {
  uint32_t address = 0;
  if (!Parse(first, &address)) {
    *error = "'" + first + "' is not an IPv4 address";
    return false;
  }
  addresses->clear();
  while (static_cast<int>(addresses->size()) < count) {
    // Tested before the increment so that the counter cannot wrap round to 0.0.0.0.
    if (address == 0xFFFFFFFFu) {
      *error = "the address range from " + first + " is too short";
      return false;
    }
    uint32_t last = address & 0xFF;
    if (last != 0 && last != 255) addresses->push_back(Format(address));
    ++address;
  }
  return true;
}

bool LocalNetwork::EnsureAddresses(const std::string& iface,
                                   const std::vector<std::string>& addresses,
                                   const std::string& scratch, std::string* error) {
  std::vector<InterfaceAddress> existing = Ipv4Addresses();
  std::set<std::string> pending;
  std::string batch;
  for (const std::string& text : addresses) {
    uint32_t address = 0;
    if (IsIpv6(text)) {
      if (!Ipv6Assigned(text)) {
        *error = "the IPv6 address " + text + " is on no interface";
        return false;
      }
      continue;
    }
    if (!Parse(text, &address)) {
      *error = "'" + text + "' is not an IPv4 address";
      return false;
    }
    bool present = false;
    const InterfaceAddress* subnet = nullptr;
    for (const InterfaceAddress& entry : existing) {
      present = present || entry.address == address;
      // The first matching subnet of the interface wins. The pointer refers into `existing`, which
      // must therefore not grow during this loop.
      if (subnet == nullptr && entry.iface == iface && Contains(entry, address)) subnet = &entry;
    }
    // An address held by any interface counts as present, not just one on `iface`. The set drops
    // repeats within the list, since adding the same address twice would make ip fail.
    if (present || !pending.insert(text).second) continue;
    if (subnet == nullptr) {
      *error = text + " lies in no subnet of the interface " + iface;
      return false;
    }
    batch += "address add " + text + "/" + std::to_string(subnet->prefix) + " dev " + iface + "\n";
  }
  if (batch.empty()) return true;
  std::string path = scratch + "/addresses.ip";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ip reads it.
  std::ofstream(path, std::ios::trunc) << batch;
  const gchar* argv[] = {"ip", "-batch", path.c_str(), nullptr};
  g_autofree gchar* errors = nullptr;
  gint status = 0;
  g_autoptr(GError) spawnError = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, nullptr, &errors, &status, &spawnError)) {
    *error = std::string("cannot run ip: ") + spawnError->message;
    return false;
  }
  // g_spawn_sync succeeds once the command could be run, so its exit status needs a check of its
  // own. In batch mode ip stops at the first failing line, and addresses added before it stay
  // assigned.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    *error = std::string("ip could not add the addresses: ") + (errors ? errors : "");
    return false;
  }
  return true;
}

bool LocalNetwork::CheckUnassigned(const std::string& iface,
                                   const std::vector<std::string>& addresses, std::string* error) {
  const std::vector<InterfaceAddress> existing = Ipv4Addresses();
  for (const std::string& text : addresses) {
    uint32_t address = 0;
    if (!Parse(text, &address)) {
      *error = "'" + text + "' is not an IPv4 address";
      return false;
    }
    bool inSubnet = false;
    for (const InterfaceAddress& entry : existing) {
      if (entry.address == address) {
        *error = text + " is assigned to " + entry.iface;
        return false;
      }
      inSubnet = inSubnet || (entry.iface == iface && Contains(entry, address));
    }
    if (!inSubnet) {
      *error = text + " lies in no subnet of the interface " + iface;
      return false;
    }
  }
  return true;
}

namespace {

// Calls `apply` with every UDP socket of this process.
template <typename Function>
void ForEachUdpSocket(Function apply) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (struct dirent* entry = readdir(fds)) {
    int fd = atoi(entry->d_name);
    // Skips the descriptor used for this listing as well as "." and "..", which atoi would turn
    // into descriptor 0.
    if (fd == dirfd(fds) || entry->d_name[0] == '.') continue;
    int type = 0;
    socklen_t length = sizeof type;
    // getsockopt fails on descriptors that are not sockets, which filters out files and pipes.
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) continue;
    apply(fd);
  }
  closedir(fds);
}

}  // namespace

void LocalNetwork::EnlargeReceiveBuffers(int bytes) {
  ForEachUdpSocket([bytes](int fd) {
    // SO_RCVBUFFORCE needs CAP_NET_ADMIN. Without it, the plain option still enlarges the buffer,
    // but only up to net.core.rmem_max.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  });
}

unsigned long LocalNetwork::DroppedDatagrams() {
  unsigned long dropped = 0;
  ForEachUdpSocket([&dropped](int fd) {
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0) {
      dropped += memory[SK_MEMINFO_DROPS];
    }
  });
  return dropped;
}

void LocalNetwork::DisableMulticastLoop() {
  ForEachUdpSocket([](int fd) {
    unsigned char off = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off);
    int all = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all);
  });
}
