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
// it leave ends a device that has foreign sightings only.
//
// Plain data; the search uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_

#include <map>
#include <set>
#include <string>

class SightingBook {
 public:
  // Records that `source` sees `udn`, whose address is `host`. True when the device
  // appears with it.
  bool Seen(const std::string& udn, const void* source, bool home, const std::string& host);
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
    std::map<const void*, bool> seenBy;  // source: home
  };
  bool Leave(std::map<std::string, Device>::iterator device);

  std::map<std::string, Device> present_;
  std::set<std::string> left_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SIGHTINGBOOK_H_
