/*
 * Turns the configured comma-separated text into UTF-8 interface names, keeping their order and
 * any duplicates; IPv6 counts as on only when its number can be read and is not zero.
 */
#include "components/controlpoint/InterfaceSetting.h"

#include <sstream>

#include "components/controlpoint/ComponentKey.h"
#include "components/controlpoint/Utf8Text.h"

std::vector<std::string> InterfaceSetting::Read() {
  return Parse(ComponentKey::ReadText(host_setup::Interfaces));
}

bool InterfaceSetting::ReadIpv6() {
  DWORD ipv6 = 0;
  return ComponentKey::ReadNumber(host_setup::Ipv6, &ipv6) && ipv6 != 0;
}

std::vector<std::string> InterfaceSetting::Parse(const std::wstring& text) {
  std::vector<std::string> names;
  std::wistringstream parts(text);
  std::wstring part;
  while (std::getline(parts, part, L',')) {
    size_t first = part.find_first_not_of(L" \t");
    // Blank parts are skipped, so "eth0, ,eth1" gives just eth0 and eth1.
    if (first == std::wstring::npos) continue;
    size_t last = part.find_last_not_of(L" \t");
    names.push_back(ToUtf8(part.substr(first, last - first + 1).c_str()));
  }
  return names;
}
