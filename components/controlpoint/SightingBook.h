// SightingBook: which control points see which root devices, and so when a device
// appears and when it leaves.
//
// Each sighting is a home sighting (the control point's network holds the device's
// address) or a foreign one (the device answered a search that reached it by way of
// another interface of this machine; it says byebye on its own network only). A
// device appears with its first sighting of either kind. It leaves when its last
// home sighting goes, or its last sighting when it never had a home one; the foreign
// sightings it still has then are forgotten, and further foreign sightings of it are
// ignored until it is seen at home again. So a device seen at home on two interfaces
// is one device and leaves when the last of them lost it. A source at home that only
// heard the device's announcement (its description was still loading) and then hears
// it leave ends a device that has foreign sightings only. A sighting that moves (the
// device named another description URL to its source, which loaded it afresh) stays
// the same sighting, now home or foreign by its new address; the device's location,
// that of its first sighting and then of its latest move, tells whether the move is
// news or one that another source made already.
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
  bool Seen(const std::string& udn, const void* source, bool home, const std::string& host,
            const std::string& location);
  // Records that `source`, which sees `udn`, now sees it at `location`, whose address
  // is `host`: the sighting becomes a home or a foreign one by `home`, and a home one
  // makes `host` the device's address. The device stays present. True when `location`
  // is not the device's location, which it then becomes; false when it is, and when
  // `source` does not see `udn` (nothing is recorded then).
  bool Moved(const std::string& udn, const void* source, bool home, const std::string& host,
             const std::string& location);
  // Records that `source` lost `udn`. True when the device leaves with it.
  bool Lost(const std::string& udn, const void* source);
  // Records that a source on the device's own network that had not seen it yet (its
  // description was still loading) heard it leave. True when the device leaves: when
  // it has no home sighting.
  bool LostAtHome(const std::string& udn);
  // The address of a present device; empty when it is not present.
  std::string HostOf(const std::string& udn) const;
  // Whether `udn` is present; with `home` (optional) whether `source` sees it at home.
  bool Sees(const std::string& udn, const void* source, bool* home = nullptr) const;
  bool IsPresent(const std::string& udn) const { return present_.count(udn) != 0; }
  // Forgets everything.
  void Clear();

 private:
  struct Device {
    std::string host;
    std::string location;
    std::map<const void*, bool> seenBy;  // source: home
  };
  bool Leave(std::map<std::string, Device>::iterator device);

  std::map<std::string, Device> present_;
  std::set<std::string> left_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_
