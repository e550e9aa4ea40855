// NewDeviceGate: decides which SSDP messages naming a root device not yet tracked
// reach GSSDP, so that a flood of new USNs, or a device whose UDN changes with every
// answer, neither grows the search's state without bound nor starves the devices of
// other senders.
//
// Each sender (the source address of the SSDP message) has a bucket of `burst`
// tokens that refills at `perSecond` tokens a second; a new device takes one. A
// sender has at most `perSource` devices tracked at once, and the search `total`.
// A device once taken always passes. A device taken that GSSDP does not go on to
// track within ten seconds (its message named no location, say) is forgotten again.
// Refused messages are dropped: the device is taken once it is heard again within
// the bounds.
//
// Plain data; the search uses it on the component thread. Times are monotonic
// microseconds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <utility>

class NewDeviceGate {
 public:
  struct Limits {
    unsigned perSecond;
    unsigned burst;
    unsigned perSource;
    unsigned total;
  };

  explicit NewDeviceGate(const Limits& limits) : limits_(limits) {}

  // Whether a message of `source` naming root device `udn` at `now` passes. When it
  // does not, *firstRefusal tells whether it is the first refusal of `source` since
  // it last had a device taken.
  bool Admit(const std::string& source, const std::string& udn, int64_t now, bool* firstRefusal);
  // GSSDP tracks `udn` now. It counts from here on even when the gate did not take
  // it (a device that moved to a new location is reported again).
  void Tracked(const std::string& udn);
  // GSSDP no longer tracks `udn`.
  void Gone(const std::string& udn);
  // The devices counted now.
  size_t Count() const { return devices_.size(); }
  void Clear();

 private:
  struct Sender {
    double tokens = 0;
    int64_t refilledAt = 0;
    unsigned devices = 0;
    bool refused = false;
  };
  struct Device {
    std::string source;
    bool tracked = false;
  };

  void ForgetUntracked(int64_t now);
  void Refill(Sender* sender, int64_t now) const;
  void Release(std::map<std::string, Device>::iterator device);

  Limits limits_;
  std::map<std::string, Sender> senders_;
  std::map<std::string, Device> devices_;
  // Devices taken and not yet tracked, oldest first.
  std::deque<std::pair<int64_t, std::string>> untracked_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_
