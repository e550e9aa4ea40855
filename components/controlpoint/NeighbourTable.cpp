#include "components/controlpoint/NeighbourTable.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kArpFlagComplete = 0x2;

}  // namespace

std::string NeighbourTable::FindMac(const std::string& table, const std::string& ip) {
  if (ip.empty()) return std::string();
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, type, flags, mac;
    if (!(fields >> address >> type >> flags >> mac)) continue;
    if (address != ip) continue;
    unsigned long flagBits = strtoul(flags.c_str(), nullptr, 16);
    if ((flagBits & kArpFlagComplete) == 0) continue;
    if (mac.find_first_not_of("0:") == std::string::npos) continue;
    return mac;
  }
  return std::string();
}

std::string NeighbourTable::LookupMac(const std::string& ip) {
  std::ifstream file("/proc/net/arp");
  if (!file) return std::string();
  std::ostringstream text;
  text << file.rdbuf();
  return FindMac(text.str(), ip);
}
