// NewDeviceGate: decides when an SSDP message naming a root device not yet tracked
// may reach GSSDP, so that a flood of new USNs, a device whose UDN changes with every
// answer, or made-up devices from made-up senders neither grow the search's state
// without bound nor keep real devices out. It only ever says "now" or "later": what
// waits is kept and taken when its turn comes (NewDeviceAdmission).
//
// A device the gate took goes through these states:
//   taken      its message went to GSSDP, which is about to track it;
//   loading    GSSDP tracks it and its description is being loaded;
//   retrying   a try to load it failed and another one is due;
//   confirmed  its description loaded (the search reports it).
// Taken and loading devices are the unconfirmed ones.
//
// The bounds:
//   - each sender (the source address of the message that got a device taken) has a
//     bucket of `burst` tokens that refills at `perSecond` tokens a second; a new
//     device takes one; a sender has at most `perSource` devices at once, in any
//     state;
//   - the search has at most `unconfirmed` unconfirmed devices, as many retrying, and
//     `total` devices in all.
// A device taken always passes. One that GSSDP does not track within ten seconds
// (its message named no location, say) is forgotten again, as is one whose last try
// failed, or whose try failed while as many others wait to retry; the search then
// makes GSSDP forget it too, so that it is taken afresh when heard again.
//
// A sender whose last device ended in failure counts as doubtful until one of its
// devices is confirmed: its waiting devices are taken after those of other senders,
// so that made-up devices never stand in front of a real one.
//
// Plain data; the search uses it on the component thread. Times are monotonic
// microseconds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_

#include <stdint.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

class NewDeviceGate {
 public:
  struct Limits {
    unsigned perSecond;
    unsigned burst;
    unsigned perSource;
    unsigned unconfirmed;
    unsigned total;
  };
  // When a sender that cannot take a device now will next have a token: never.
  static constexpr int64_t kNever = INT64_MAX;

  explicit NewDeviceGate(const Limits& limits) : limits_(limits) {}

  // Whether a message of `source` naming root device `udn` may pass at `now`: a device
  // known always passes; a new one is taken (Take) when CanTake allows it.
  bool Admit(const std::string& source, const std::string& udn, int64_t now);
  // Whether `udn` is known (taken, tracked, retrying or confirmed).
  bool Knows(const std::string& udn) const { return devices_.count(udn) != 0; }
  // Whether a new device of `source` can be taken at `now`. When it cannot, *due is
  // when its bucket has a token again (kNever when a token is not what it lacks).
  bool CanTake(const std::string& source, int64_t now, int64_t* due);
  // Whether the search has room for one more unconfirmed device.
  bool HasPlace() const;
  // Takes `udn` for `source` at `now`; CanTake must have allowed it.
  void Take(const std::string& source, const std::string& udn, int64_t now);

  // GSSDP tracks `udn` now. It counts from here on even when the gate did not take it
  // (a device that moved to a new location is reported again).
  void Tracked(const std::string& udn);
  // The description of `udn` loaded.
  void Confirmed(const std::string& udn);
  // A try to load the description of `udn` failed; `anotherTry` when one is due.
  // True when the device is kept (it waits for its next try, or is confirmed
  // elsewhere); false when it is forgotten.
  bool Failed(const std::string& udn, bool anotherTry);
  // GSSDP no longer tracks `udn`.
  void Gone(const std::string& udn);

  // Whether the last device of `source` ended in failure, none confirmed since.
  bool IsDoubtful(const std::string& source) const;

  size_t Count() const { return devices_.size(); }
  size_t Unconfirmed() const { return unconfirmed_; }
  size_t Retrying() const { return retrying_; }
  void Clear();

 private:
  enum class State { kTaken, kLoading, kRetrying, kConfirmed };
  struct Sender {
    double tokens = 0;
    int64_t refilledAt = 0;
    unsigned devices = 0;
    bool doubtful = false;
  };
  struct Device {
    std::string source;
    State state = State::kTaken;
  };
  using Devices = std::unordered_map<std::string, Device>;

  Sender& SenderOf(const std::string& source, int64_t now);
  void ForgetUntracked(int64_t now);
  void Refill(Sender* sender, int64_t now) const;
  void Enter(Device* device, State state);
  void Leave(const Device& device);
  void Release(Devices::iterator device);
  void MarkSender(const std::string& source, bool doubtful);

  Limits limits_;
  std::unordered_map<std::string, Sender> senders_;
  Devices devices_;
  size_t unconfirmed_ = 0;
  size_t retrying_ = 0;
  // Devices taken and not yet tracked, oldest first.
  std::deque<std::pair<int64_t, std::string>> untracked_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_NEWDEVICEGATE_H_
