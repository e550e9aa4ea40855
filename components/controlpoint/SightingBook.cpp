#include "components/controlpoint/SightingBook.h"

#include <algorithm>

bool SightingBook::Seen(const std::string& udn, const void* source, bool home) {
  if (!home && left_.count(udn) != 0) return false;
  if (home) left_.erase(udn);
  std::map<const void*, bool>& seenBy = present_[udn];
  bool first = seenBy.empty();
  seenBy[source] = home;
  return first;
}

bool SightingBook::Lost(const std::string& udn, const void* source) {
  auto known = present_.find(udn);
  if (known == present_.end()) return false;
  std::map<const void*, bool>& seenBy = known->second;
  auto sighting = seenBy.find(source);
  if (sighting == seenBy.end()) return false;
  bool wasHome = sighting->second;
  seenBy.erase(sighting);
  bool homeLeft =
      std::any_of(seenBy.begin(), seenBy.end(),
                  [](const std::pair<const void* const, bool>& other) { return other.second; });
  if (!seenBy.empty() && (!wasHome || homeLeft)) return false;
  if (!seenBy.empty()) left_.insert(udn);
  present_.erase(known);
  return true;
}

bool SightingBook::Sees(const std::string& udn, const void* source, bool* home) const {
  auto known = present_.find(udn);
  if (known == present_.end()) return false;
  auto sighting = known->second.find(source);
  if (sighting == known->second.end()) return false;
  if (home != nullptr) *home = sighting->second;
  return true;
}

void SightingBook::Clear() {
  present_.clear();
  left_.clear();
}
