/*
 * Maps each present device to the sources that see it. Seen adds the entry and Lost erases it with
 * its last source, so no entry outlives its sightings. The other lookups avoid operator[], which
 * would make an absent device present.
 */
#include "components/controlpoint/SightingBook.h"

bool SightingBook::Seen(const std::string& udn, const void* source, const std::string& host,
                        const std::string& location) {
  Device& device = present_[udn];
  // Must be read before the insert; a new entry starts with no sources.
  bool first = device.seenBy.empty();
  device.seenBy.insert(source);
  if (first) {
    device.host = host;
    device.location = location;
  }
  return first;
}

bool SightingBook::Moved(const std::string& udn, const void* source, const std::string& host,
                         const std::string& location) {
  auto known = present_.find(udn);
  if (known == present_.end() || known->second.seenBy.count(source) == 0) return false;
  Device& device = known->second;
  // Set even when the location is old news: after A moves to L2, B's move there returns false but
  // still stores B's host.
  device.host = host;
  if (device.location == location) return false;
  device.location = location;
  return true;
}

bool SightingBook::Lost(const std::string& udn, const void* source) {
  auto known = present_.find(udn);
  if (known == present_.end() || known->second.seenBy.erase(source) == 0) return false;
  if (!known->second.seenBy.empty()) return false;
  present_.erase(known);
  return true;
}

bool SightingBook::Sees(const std::string& udn, const void* source) const {
  auto known = present_.find(udn);
  return known != present_.end() && known->second.seenBy.count(source) != 0;
}

std::string SightingBook::HostOf(const std::string& udn) const {
  auto known = present_.find(udn);
  return known != present_.end() ? known->second.host : std::string();
}

void SightingBook::Clear() { present_.clear(); }
