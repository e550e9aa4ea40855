// SsdpResources: the SSDP resources one browser tracks, by key (the USN, or the USN
// without its version for a versioned target), each with the USN and the locations
// it was last heard with and the time its announcement expires.
//
// Expiry is kept in one ordered index, so that finding what expired and when the
// next one does costs a look at its first entry, however many resources there are,
// and refreshing a resource moves its one entry.
//
// Plain data; the browser uses it on the component thread. Times are monotonic
// microseconds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SSDPRESOURCES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SSDPRESOURCES_H_

#include <stdint.h>

#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class SsdpResources {
 public:
  static constexpr int64_t Never = std::numeric_limits<int64_t>::max();

  enum class Heard {
    New,        // not tracked before: now it is
    Refreshed,  // tracked at the same locations: only its expiry moved
    Moved,      // tracked at other locations: it is tracked afresh at these
  };

  // `key` was heard (an alive or a search answer) as `usn` at `locations` (not
  // empty), valid until `expires`. Locations are compared in order, as far as the
  // shorter list goes.
  Heard Hear(const std::string& key, const std::string& usn, std::vector<std::string> locations,
             int64_t expires);
  // Stops tracking `key` (a byebye). True when it was tracked.
  bool Forget(const std::string& key);
  // The USNs of the resources whose expiry is at or before `now`, soonest first; they
  // are no longer tracked.
  std::vector<std::string> TakeExpired(int64_t now);
  // The USNs of every resource; nothing is tracked any more.
  std::vector<std::string> TakeAll();
  // The earliest expiry; Never when nothing is tracked.
  int64_t NextExpiry() const;
  // The locations of `key`; null when it is not tracked.
  const std::vector<std::string>* LocationsOf(const std::string& key) const;
  size_t Count() const { return resources_.size(); }

 private:
  using Expiries = std::multimap<int64_t, std::string>;  // expiry: key
  struct Resource {
    std::string usn;
    std::vector<std::string> locations;
    Expiries::iterator expiry;
  };

  static bool SameLocations(const std::vector<std::string>& a, const std::vector<std::string>& b);

  std::unordered_map<std::string, Resource> resources_;
  Expiries expiries_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SSDPRESOURCES_H_
