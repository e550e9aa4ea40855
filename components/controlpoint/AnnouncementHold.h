// AnnouncementHold: the search's announcements of root devices to the library
// (DeviceAppeared), each held until the GetProtocolInfo answers of its tree are
// settled (ProtocolInfoPrefetch), so that the library hears of a device only once it
// can record it without waiting on it, and a slow device delays itself alone.
//
//   Appeared     raises DeviceAppeared once the prefetch has settled the tree; at
//                once when there is no prefetch. A device announced again while held
//                (it moved) is raised once, when its latest tree is settled.
//   Disappeared  raises DeviceDisappeared for a device the library heard of; one whose
//                only announcement is still held is dropped quietly, and its
//                announcement never raised.
//   Clear        (the search ends) nothing held is raised any more.
// So announcements may reach the library in another order than the devices were
// found; a root's embedded devices come with it, parents before their children.
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ANNOUNCEMENTHOLD_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ANNOUNCEMENTHOLD_H_

#include <libgupnp/gupnp.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

class EventConnectionPoint;
class ProtocolInfoPrefetch;

class AnnouncementHold {
 public:
  explicit AnnouncementHold(EventConnectionPoint* events);
  AnnouncementHold(const AnnouncementHold&) = delete;
  AnnouncementHold& operator=(const AnnouncementHold&) = delete;

  // The prefetch that settles the trees from now on (outlives this object; null: none).
  void SetPrefetch(ProtocolInfoPrefetch* prefetch) { prefetch_ = prefetch; }

  void Appeared(GUPnPDeviceProxy* root, const std::string& udn);
  void Disappeared(const std::string& udn);
  void Clear();

 private:
  // Raises the held announcement `generation` of `udn` if it is still the latest.
  void Release(const std::string& udn, unsigned long long generation);

  EventConnectionPoint* events_;
  ProtocolInfoPrefetch* prefetch_ = nullptr;
  // The announcements held, by UDN: the generation of the latest.
  std::unordered_map<std::string, unsigned long long> held_;
  // The devices whose announcement the library heard.
  std::unordered_set<std::string> raised_;
  unsigned long long generations_ = 0;
  // Tells a settled tree whether this object is still there.
  std::shared_ptr<AnnouncementHold*> self_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ANNOUNCEMENTHOLD_H_
