#include "components/controlpoint/NewDeviceGate.h"

#include <algorithm>

namespace {

constexpr int64_t Microseconds = 1000000;
// How long a device taken may wait for GSSDP to track it.
constexpr int64_t UntrackedGrace = 10 * Microseconds;

}  // namespace

bool NewDeviceGate::Admit(const std::string& source, const std::string& udn, int64_t now) {
  if (Knows(udn)) return true;
  int64_t due = kNever;
  if (!CanTake(source, now, &due)) return false;
  Take(source, udn, now);
  return true;
}

bool NewDeviceGate::CanTake(const std::string& source, int64_t now, int64_t* due) {
  *due = kNever;
  ForgetUntracked(now);
  if (!HasPlace()) return false;
  Sender& sender = SenderOf(source, now);
  if (sender.devices >= limits_.perSource) return false;
  Refill(&sender, now);
  if (sender.tokens >= 1) return true;
  const double missing = (1 - sender.tokens) / std::max(1u, limits_.perSecond);
  *due = now + static_cast<int64_t>(missing * Microseconds) + 1;
  return false;
}

bool NewDeviceGate::HasPlace() const {
  return unconfirmed_ < limits_.unconfirmed && devices_.size() < limits_.total;
}

void NewDeviceGate::Take(const std::string& source, const std::string& udn, int64_t now) {
  Sender& sender = SenderOf(source, now);
  sender.tokens -= 1;
  ++sender.devices;
  Device& device = devices_[udn];
  device.source = source;
  Enter(&device, State::kTaken);
  untracked_.emplace_back(now, udn);
}

void NewDeviceGate::Tracked(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) {
    Enter(&devices_[udn], State::kLoading);
  } else if (known->second.state == State::kTaken) {
    Leave(known->second);
    Enter(&known->second, State::kLoading);
  }
}

void NewDeviceGate::Confirmed(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) {
    Enter(&devices_[udn], State::kConfirmed);
    return;
  }
  Device& device = known->second;
  if (device.state == State::kConfirmed) return;
  Leave(device);
  Enter(&device, State::kConfirmed);
  MarkSender(device.source, false);
}

bool NewDeviceGate::Failed(const std::string& udn, bool anotherTry) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) return false;
  Device& device = known->second;
  if (device.state == State::kConfirmed) return true;
  MarkSender(device.source, true);
  if (device.state == State::kRetrying && anotherTry) return true;
  if (anotherTry && retrying_ < limits_.unconfirmed) {
    Leave(device);
    Enter(&device, State::kRetrying);
    return true;
  }
  Release(known);
  return false;
}

void NewDeviceGate::Gone(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known != devices_.end()) Release(known);
}

bool NewDeviceGate::IsDoubtful(const std::string& source) const {
  auto known = senders_.find(source);
  return known != senders_.end() && known->second.doubtful;
}

void NewDeviceGate::Clear() {
  senders_.clear();
  devices_.clear();
  untracked_.clear();
  unconfirmed_ = 0;
  retrying_ = 0;
}

NewDeviceGate::Sender& NewDeviceGate::SenderOf(const std::string& source, int64_t now) {
  auto known = senders_.find(source);
  if (known != senders_.end()) return known->second;
  // Senders that have no device are kept only while they are few: one that comes
  // back then starts with a full bucket, but the bounds on devices still hold.
  if (senders_.size() >= 4 * static_cast<size_t>(limits_.total)) {
    for (auto it = senders_.begin(); it != senders_.end();) {
      it = it->second.devices == 0 ? senders_.erase(it) : std::next(it);
    }
  }
  Sender fresh;
  fresh.tokens = limits_.burst;
  fresh.refilledAt = now;
  return senders_.emplace(source, fresh).first->second;
}

void NewDeviceGate::ForgetUntracked(int64_t now) {
  while (!untracked_.empty() && now - untracked_.front().first >= UntrackedGrace) {
    auto known = devices_.find(untracked_.front().second);
    if (known != devices_.end() && known->second.state == State::kTaken) Release(known);
    untracked_.pop_front();
  }
}

void NewDeviceGate::Enter(Device* device, State state) {
  device->state = state;
  if (state == State::kTaken || state == State::kLoading) ++unconfirmed_;
  if (state == State::kRetrying) ++retrying_;
}

void NewDeviceGate::Leave(const Device& device) {
  if (device.state == State::kTaken || device.state == State::kLoading) --unconfirmed_;
  if (device.state == State::kRetrying) --retrying_;
}

void NewDeviceGate::Release(Devices::iterator device) {
  Leave(device->second);
  auto sender = senders_.find(device->second.source);
  if (sender != senders_.end() && sender->second.devices > 0) --sender->second.devices;
  devices_.erase(device);
}

void NewDeviceGate::MarkSender(const std::string& source, bool doubtful) {
  auto sender = senders_.find(source);
  if (sender != senders_.end()) sender->second.doubtful = doubtful;
}

// With a burst of 10 and 2 tokens a second, 3 tokens become 6 after 1.5 s and stop at 10 after 10
// s. Fractions are kept, so frequent calls lose no refill.
void NewDeviceGate::Refill(Sender* sender, int64_t now) const {
  const double elapsed = static_cast<double>(now - sender->refilledAt) / Microseconds;
  sender->tokens =
      std::min<double>(limits_.burst, sender->tokens + std::max(0.0, elapsed) * limits_.perSecond);
  sender->refilledAt = now;
}
