// SightingBook: which control points see which root devices, and so when a device
// appears and when it leaves.
//
// A control point sees a device once it has loaded the device's description, which it
// loads only from an address on the network of its own context (CpControlPoint,
// DeviceUrl). A device appears with its first sighting and leaves with its last, so a
// device seen on two interfaces is one device and leaves when the last of them lost
// it. A sighting that moves (the device named another description URL to its source,
// which loaded it afresh) stays the same sighting and gives the device its new
// address; the device's location, that of its first sighting and then of its latest
// move, tells whether the move is news or one that another source made already.
//
// Plain data; the search uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_

#include <map>
#include <set>
#include <string>

class SightingBook {
 public:
  // Records that `source` sees `udn` at the description URL `location`, whose address
  // is `host`. True when the device appears with it; the sighting's address and
  // location are then the device's.
  bool Seen(const std::string& udn, const void* source, const std::string& host,
            const std::string& location);
  // Records that `source`, which sees `udn`, now sees it at `location`, whose address
  // `host` becomes the device's. The device stays present. True when `location` is not
  // the device's location, which it then becomes; false when it is, and when `source`
  // does not see `udn` (nothing is recorded then).
  bool Moved(const std::string& udn, const void* source, const std::string& host,
             const std::string& location);
  // Records that `source` lost `udn`. True when the device leaves with it.
  bool Lost(const std::string& udn, const void* source);
  // The address of a present device; empty when it is not present.
  std::string HostOf(const std::string& udn) const;
  // Whether `source` sees `udn`.
  bool Sees(const std::string& udn, const void* source) const;
  bool IsPresent(const std::string& udn) const { return present_.count(udn) != 0; }
  // Forgets everything.
  void Clear();

 private:
  struct Device {
    std::string host;
    std::string location;
    std::set<const void*> seenBy;
  };

  std::map<std::string, Device> present_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_
