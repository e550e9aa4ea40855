/*
 * Two structures are kept in step: a hash map from key to resource, and a multimap from expiry to
 * key. Each resource holds the iterator of its own multimap entry, so refreshing or forgetting it
 * erases that entry directly instead of searching among equal times. Every method that changes one
 * side changes the other before it returns.
 */
#include "components/controlpoint/SsdpResources.h"

#include <algorithm>
#include <utility>

SsdpResources::Heard SsdpResources::Hear(const std::string& key, const std::string& usn,
                                         std::vector<std::string> locations, int64_t expires) {
  Heard heard = Heard::New;
  auto known = resources_.find(key);
  if (known != resources_.end()) {
    Resource& resource = known->second;
    // The old expiry entry goes whether the resource is refreshed or moved; until a new one is
    // stored, the resource's iterator is dangling.
    expiries_.erase(resource.expiry);
    if (SameLocations(resource.locations, locations)) {
      resource.expiry = expiries_.emplace(expires, key);
      return Heard::Refreshed;
    }
    resources_.erase(known);
    heard = Heard::Moved;
  }
  Resource& resource = resources_[key];
  resource.usn = usn;
  resource.locations = std::move(locations);
  resource.expiry = expiries_.emplace(expires, key);
  return heard;
}

bool SsdpResources::Forget(const std::string& key) {
  auto known = resources_.find(key);
  if (known == resources_.end()) return false;
  expiries_.erase(known->second.expiry);
  resources_.erase(known);
  return true;
}

std::vector<std::string> SsdpResources::TakeExpired(int64_t now) {
  std::vector<std::string> usns;
  while (!expiries_.empty() && expiries_.begin()->first <= now) {
    auto resource = resources_.find(expiries_.begin()->second);
    usns.push_back(std::move(resource->second.usn));
    resources_.erase(resource);
    expiries_.erase(expiries_.begin());
  }
  return usns;
}

std::vector<std::string> SsdpResources::TakeAll() {
  std::vector<std::string> usns;
  usns.reserve(resources_.size());
  // Walking the expiry index hands the USNs out soonest first, as TakeExpired does.
  for (auto& entry : expiries_) usns.push_back(std::move(resources_[entry.second].usn));
  expiries_.clear();
  resources_.clear();
  return usns;
}

int64_t SsdpResources::NextExpiry() const {
  return expiries_.empty() ? Never : expiries_.begin()->first;
}

const std::vector<std::string>* SsdpResources::LocationsOf(const std::string& key) const {
  auto known = resources_.find(key);
  return known != resources_.end() ? &known->second.locations : nullptr;
}

bool SsdpResources::SameLocations(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b) {
  // {A} and {A, B} count as the same, so the resource is refreshed and keeps the list it had.
  const size_t common = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + common, b.begin());
}
