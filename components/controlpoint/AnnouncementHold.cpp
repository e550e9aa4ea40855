/*
 * Numbers each announcement and keeps it until its prefetch reports back. Release then raises it
 * only if that number is still the stored one; Disappeared and Clear cancel by erasing the entry.
 */
#include "components/controlpoint/AnnouncementHold.h"

#include "components/controlpoint/EventConnectionPoint.h"
#include "components/controlpoint/ProtocolInfoPrefetch.h"

AnnouncementHold::AnnouncementHold(EventConnectionPoint* events)
    : events_(events), self_(std::make_shared<AnnouncementHold*>(this)) {}

void AnnouncementHold::Appeared(GUPnPDeviceProxy* root, const std::string& udn) {
  const unsigned long long generation = ++generations_;
  held_[udn] = generation;
  if (prefetch_ == nullptr) {
    Release(udn, generation);
    return;
  }
  std::weak_ptr<AnnouncementHold*> self = self_;
  // If a device is announced as 1 and again as 2, the callback for 1 finds 2 stored and does
  // nothing.
  prefetch_->Announced(root, [self, udn, generation] {
    if (std::shared_ptr<AnnouncementHold*> hold = self.lock()) (*hold)->Release(udn, generation);
  });
}

void AnnouncementHold::Release(const std::string& udn, unsigned long long generation) {
  auto held = held_.find(udn);
  if (held == held_.end() || held->second != generation) return;
  held_.erase(held);
  raised_.insert(udn);
  events_->RaiseDeviceAppeared(udn.c_str());
}

void AnnouncementHold::Disappeared(const std::string& udn) {
  held_.erase(udn);
  // A device never raised erases nothing here, so no unmatched disappearance is sent.
  if (raised_.erase(udn) != 0) events_->RaiseDeviceDisappeared(udn.c_str());
}

void AnnouncementHold::Clear() {
  held_.clear();
  raised_.clear();
}
