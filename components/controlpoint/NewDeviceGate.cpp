/*
 * Admits or refuses messages that name a root device, by bounds on rate and on number. Admit
 * counts a new device against its sender and queues it in untracked_; Tracked confirms it, while
 * Gone or the sweep at the start of a later Admit gives its place back through Release. Times
 * passed in should not fall, since the sweep stops at the first entry that is still young.
 */
#include "components/controlpoint/NewDeviceGate.h"

#include <algorithm>

namespace {

constexpr int64_t Microseconds = 1000000;
// How long a device taken may wait for GSSDP to track it.
constexpr int64_t UntrackedGrace = 10 * Microseconds;

}  // namespace

bool NewDeviceGate::Admit(const std::string& source, const std::string& udn, int64_t now,
                          bool* firstRefusal) {
  *firstRefusal = false;
  if (devices_.count(udn) != 0) return true;
  ForgetUntracked(now);
  auto known = senders_.find(source);
  if (known == senders_.end()) {
    // Senders that have no device are kept only while they are few: one that comes
    // back then starts with a full bucket, but the total still holds.
    if (senders_.size() >= 4 * static_cast<size_t>(limits_.total)) {
      for (auto it = senders_.begin(); it != senders_.end();) {
        it = it->second.devices == 0 ? senders_.erase(it) : std::next(it);
      }
    }
    Sender fresh;
    fresh.tokens = limits_.burst;
    fresh.refilledAt = now;
    known = senders_.emplace(source, fresh).first;
  }
  Sender& sender = known->second;
  Refill(&sender, now);
  // A refusal takes no token, so a refused sender goes on refilling.
  if (sender.tokens < 1 || sender.devices >= limits_.perSource ||
      devices_.size() >= limits_.total) {
    *firstRefusal = !sender.refused;
    sender.refused = true;
    return false;
  }
  sender.tokens -= 1;
  sender.refused = false;
  ++sender.devices;
  devices_[udn].source = source;
  untracked_.emplace_back(now, udn);
  return true;
}

void NewDeviceGate::Tracked(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) {
    // Counted with an empty source, so it uses up the total without being charged to the sender.
    devices_[udn].tracked = true;
    return;
  }
  known->second.tracked = true;
}

void NewDeviceGate::Gone(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known != devices_.end()) Release(known);
}

void NewDeviceGate::Clear() {
  senders_.clear();
  devices_.clear();
  untracked_.clear();
}

void NewDeviceGate::ForgetUntracked(int64_t now) {
  while (!untracked_.empty() && now - untracked_.front().first >= UntrackedGrace) {
    auto known = devices_.find(untracked_.front().second);
    if (known != devices_.end() && !known->second.tracked) Release(known);
    untracked_.pop_front();
  }
}

// With a burst of 10 and 2 tokens a second, 3 tokens become 6 after 1.5 s and stop at 10 after 10
// s. Fractions are kept, so frequent calls lose no refill.
void NewDeviceGate::Refill(Sender* sender, int64_t now) const {
  const double elapsed = static_cast<double>(now - sender->refilledAt) / Microseconds;
  sender->tokens =
      std::min<double>(limits_.burst, sender->tokens + std::max(0.0, elapsed) * limits_.perSecond);
  sender->refilledAt = now;
}

void NewDeviceGate::Release(std::map<std::string, Device>::iterator device) {
  auto sender = senders_.find(device->second.source);
  if (sender != senders_.end() && sender->second.devices > 0) --sender->second.devices;
  devices_.erase(device);
}
