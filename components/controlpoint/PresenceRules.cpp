/*
 * Decides, from times its caller passes in, which tracked devices need a reachability check and
 * whether a failed one means the device is gone. Missed answer windows, long silence and suspicion
 * all lead through MakeDue into one queue, from which NextCheck hands devices out. A device handed
 * out holds a slot in running_ until CheckDone, CheckDropped, Forget or Clear gives it back.
 * Hearing or forgetting a device leaves its entry in due_, so the device's own due flag decides
 * whether that entry still counts.
 */
#include "components/controlpoint/PresenceRules.h"

#include <ctype.h>

void PresenceRules::Track(const std::string& udn, int64_t now) {
  // Creates the record if there is none, since Heard ignores unknown devices; an existing record
  // keeps its addresses.
  devices_[udn];
  Heard(udn, now);
}

void PresenceRules::Forget(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) return;
  if (known->second.checking) --running_;
  devices_.erase(known);
}

void PresenceRules::Heard(const std::string& udn, int64_t now) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) return;
  Device& device = known->second;
  device.lastHeard = now;
  device.missed = 0;
  device.due = false;
}

void PresenceRules::NoteAddress(const std::string& udn, const std::string& address) {
  auto known = devices_.find(udn);
  if (known == devices_.end()) return;
  const std::string plain = PlainAddress(address);
  if (!plain.empty()) known->second.addresses.insert(plain);
}

bool PresenceRules::IsOwnAddress(const std::string& udn, const std::string& address) const {
  auto known = devices_.find(udn);
  return known != devices_.end() && known->second.addresses.count(PlainAddress(address)) != 0;
}

void PresenceRules::Suspect(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known != devices_.end()) MakeDue(udn, &known->second);
}

void PresenceRules::SearchSent(int64_t now) {
  windows_.push_back(now);
  searched_ = true;
  lastSearch_ = now;
}

int64_t PresenceRules::NextWindowClose() const {
  return windows_.empty() ? -1 : windows_.front() + timing_.answerWindow;
}

void PresenceRules::CloseWindows(int64_t now) {
  while (!windows_.empty() && windows_.front() + timing_.answerWindow <= now) {
    const int64_t sent = windows_.front();
    windows_.pop_front();
    for (auto& entry : devices_) {
      Device& device = entry.second;
      // With a 6 s window and searches at 10 s and 13 s, a device last heard at 12 s passes the
      // first at 16 s and misses the second at 19 s.
      if (device.lastHeard >= sent) continue;
      // The count stays at 2 or more until the device is heard, so after a dropped check the next
      // missed window makes it due again.
      if (++device.missed >= 2) MakeDue(entry.first, &device);
    }
  }
}

void PresenceRules::CheckSilence(int64_t now) {
  // searched_ tells "no search yet" from a search at time 0; without any search, only the devices'
  // own silence counts.
  if (searched_ && lastSearch_ + timing_.silentLimit > now) return;
  for (auto& entry : devices_) {
    if (entry.second.lastHeard + timing_.silentLimit <= now) MakeDue(entry.first, &entry.second);
  }
}

void PresenceRules::MakeDue(const std::string& udn, Device* device) {
  if (device->due || device->checking) return;
  device->due = true;
  due_.push_back(udn);
}

bool PresenceRules::NextCheck(int64_t now, std::string* udn) {
  while (running_ < timing_.checksInFlight && !due_.empty()) {
    std::string next = std::move(due_.front());
    due_.pop_front();
    auto known = devices_.find(next);
    if (known == devices_.end() || !known->second.due) continue;
    Device& device = known->second;
    device.due = false;
    device.checking = true;
    device.checkStarted = now;
    ++running_;
    *udn = std::move(next);
    return true;
  }
  return false;
}

bool PresenceRules::CheckDone(const std::string& udn, CheckOutcome outcome, int64_t now) {
  auto known = devices_.find(udn);
  if (known == devices_.end() || !known->second.checking) return false;
  Device& device = known->second;
  // The slot is freed whatever the outcome. A check started at 20 s that fails does not make the
  // device gone if a message came at 22 s.
  device.checking = false;
  --running_;
  if (outcome == CheckOutcome::Answered) {
    Heard(udn, now);
    return false;
  }
  // Heard while the check ran: it is back, or never was away.
  return device.lastHeard < device.checkStarted;
}

void PresenceRules::CheckDropped(const std::string& udn) {
  auto known = devices_.find(udn);
  if (known == devices_.end() || !known->second.checking) return;
  known->second.checking = false;
  --running_;
}

void PresenceRules::Clear() {
  devices_.clear();
  due_.clear();
  windows_.clear();
  searched_ = false;
  lastSearch_ = 0;
  running_ = 0;
}

std::string PresenceRules::PlainAddress(const std::string& address) {
  std::string plain = address;
  // Brackets go before the zone, because cutting at '%' first would take the closing bracket
  // along: "[FE80::1%eth0]" becomes "fe80::1".
  if (plain.size() >= 2 && plain.front() == '[' && plain.back() == ']') {
    plain = plain.substr(1, plain.size() - 2);
  }
  const size_t zone = plain.find('%');
  if (zone != std::string::npos) plain.resize(zone);
  for (char& c : plain) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return plain;
}
