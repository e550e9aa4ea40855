#include "components/controlpoint/NeighbourTable.h"

#include <linux/rtnetlink.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>

#include "components/controlpoint/KernelNotices.h"
#include "platform/Mutex.h"

namespace {

constexpr unsigned ArpFlagComplete = 0x2;

// The complete entries of an ARP table text, by IP address; the first entry of an
// address counts.
std::map<std::string, std::string> CompleteEntries(const std::string& table) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, flags, mac;
    if (!(fields >> address >> type >> flags >> mac)) continue;
    unsigned long flagBits = strtoul(flags.c_str(), nullptr, 16);
    if ((flagBits & ArpFlagComplete) == 0) continue;
    if (mac.find_first_not_of("0:") == std::string::npos) continue;
    entries.emplace(address, mac);
  }
  return entries;
}

std::string ReadTable() {
  std::ifstream file("/proc/net/arp");
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return text.str();
}

// The table as last read, read again only after the kernel reported a change of a
// neighbour entry (netlink RTMGRP_NEIGH), so that the devices of one burst cost one
// read, not one each. Without the netlink socket every lookup reads the table.
class CachedTable {
 public:
  std::string Lookup(const std::string& ip) EXCLUDES(lock_) {
    MutexLock hold(&lock_);
    // The notices are taken first: a change after them is noticed at the next lookup.
    if (!notices_.IsOpen() || notices_.Take() || !read_) {
      entries_ = CompleteEntries(ReadTable());
      read_ = notices_.IsOpen();
    }
    auto found = entries_.find(ip);
    return found != entries_.end() ? found->second : std::string();
  }

 private:
  Mutex lock_;
  KernelNotices notices_ GUARDED_BY(lock_) = KernelNotices(RTMGRP_NEIGH);
  bool read_ GUARDED_BY(lock_) = false;
  std::map<std::string, std::string> entries_ GUARDED_BY(lock_);
};

CachedTable& Table() {
  // Never destroyed: lookups may come from threads still running at exit.
  static CachedTable* table = new CachedTable();
  return *table;
}

}  // namespace

std::string NeighbourTable::FindMac(const std::string& table, const std::string& ip) {
  if (ip.empty()) return std::string();
  std::map<std::string, std::string> entries = CompleteEntries(table);
  auto found = entries.find(ip);
  return found != entries.end() ? found->second : std::string();
}

std::string NeighbourTable::LookupMac(const std::string& ip) {
  if (ip.empty()) return std::string();
  return Table().Lookup(ip);
}
