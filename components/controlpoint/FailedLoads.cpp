/*
 * Keeps the failures in a map by client and UDN, beside a queue of expiry times that tells which
 * goes first. Erasing or renewing a failure leaves its queue entry behind; an entry counts only
 * while its time equals the failure's `until`. Expire stops at the first later time, so callers
 * must pass times that do not go back.
 */
#include "components/controlpoint/FailedLoads.h"

void FailedLoads::Note(const void* client, const std::string& udn, const std::string& location,
                       int64_t now) {
  Expire(now);
  const Key key(client, udn);
  failures_[key] = Failure{location, now + kRestMicroseconds};
  order_.emplace_back(now + kRestMicroseconds, key);
  // Stale entries are popped without shrinking the map, so the loop goes on to the next. With
  // capacity 0 the failure just noted goes too.
  while (failures_.size() > capacity_ && !order_.empty()) {
    auto oldest = failures_.find(order_.front().second);
    if (oldest != failures_.end() && oldest->second.until == order_.front().first) {
      failures_.erase(oldest);
    }
    order_.pop_front();
  }
}

bool FailedLoads::Holds(const void* client, const std::string& udn, const std::string& location,
                        int64_t now) {
  if (failures_.empty()) return false;
  Expire(now);
  auto found = failures_.find(Key(client, udn));
  if (found == failures_.end()) return false;
  if (found->second.location == location) return true;
  failures_.erase(found);
  return false;
}

void FailedLoads::ForgetClient(const void* client) {
  for (auto it = failures_.begin(); it != failures_.end();) {
    it = it->first.first == client ? failures_.erase(it) : std::next(it);
  }
}

void FailedLoads::Clear() {
  failures_.clear();
  order_.clear();
}

void FailedLoads::Expire(int64_t now) {
  while (!order_.empty() && order_.front().first <= now) {
    auto found = failures_.find(order_.front().second);
    // A device noted again since has a later time of its own.
    if (found != failures_.end() && found->second.until == order_.front().first) {
      failures_.erase(found);
    }
    order_.pop_front();
  }
}
