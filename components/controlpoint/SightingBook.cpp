/*
 * Keeps two collections in step: present_ holds each device with its sightings by source, and
 * left_ holds the UDNs that left while foreign sightings remained. Seen and Moved update the
 * first, while Lost and LostAtHome decide on departure and hand over to Leave. Only a home
 * sighting or Clear takes a UDN out of left_ again.
 */
#include "components/controlpoint/SightingBook.h"

#include <algorithm>

namespace {

bool AnyHome(const std::map<const void*, bool>& seenBy) {
  return std::any_of(seenBy.begin(), seenBy.end(),
                     [](const std::pair<const void* const, bool>& other) { return other.second; });
}

}  // namespace

bool SightingBook::Seen(const std::string& udn, const void* source, bool home,
                        const std::string& host, const std::string& location) {
  if (!home && left_.count(udn) != 0) return false;
  if (home) left_.erase(udn);
  Device& device = present_[udn];
  // Read before the insertion below, after which the map is never empty.
  bool first = device.seenBy.empty();
  device.seenBy[source] = home;
  if (first) {
    device.host = host;
    device.location = location;
  }
  return first;
}

bool SightingBook::Moved(const std::string& udn, const void* source, bool home,
                         const std::string& host, const std::string& location) {
  auto known = present_.find(udn);
  if (known == present_.end()) return false;
  Device& device = known->second;
  auto sighting = device.seenBy.find(source);
  if (sighting == device.seenBy.end()) return false;
  sighting->second = home;
  // A foreign move keeps the previous host, though the location below changes either way.
  if (home) device.host = host;
  if (device.location == location) return false;
  device.location = location;
  return true;
}

bool SightingBook::Lost(const std::string& udn, const void* source) {
  auto known = present_.find(udn);
  if (known == present_.end()) return false;
  std::map<const void*, bool>& seenBy = known->second.seenBy;
  auto sighting = seenBy.find(source);
  if (sighting == seenBy.end()) return false;
  bool wasHome = sighting->second;
  seenBy.erase(sighting);
  // With A at home and B foreign, losing B changes nothing, but losing A ends the device although
  // B remains. With both foreign, losing A keeps it, since no home sighting went.
  if (!seenBy.empty() && (!wasHome || AnyHome(seenBy))) return false;
  return Leave(known);
}

bool SightingBook::LostAtHome(const std::string& udn) {
  auto known = present_.find(udn);
  if (known == present_.end() || AnyHome(known->second.seenBy)) return false;
  return Leave(known);
}

bool SightingBook::Leave(std::map<std::string, Device>::iterator device) {
  // The UDN is copied before the erase destroys the key. Without remaining sightings nothing is
  // barred, so a foreign source can make the device appear again.
  if (!device->second.seenBy.empty()) left_.insert(device->first);
  present_.erase(device);
  return true;
}

bool SightingBook::Sees(const std::string& udn, const void* source, bool* home) const {
  auto known = present_.find(udn);
  if (known == present_.end()) return false;
  auto sighting = known->second.seenBy.find(source);
  if (sighting == known->second.seenBy.end()) return false;
  if (home != nullptr) *home = sighting->second;
  return true;
}

std::string SightingBook::HostOf(const std::string& udn) const {
  auto known = present_.find(udn);
  return known != present_.end() ? known->second.host : std::string();
}

void SightingBook::Clear() {
  present_.clear();
  left_.clear();
}
