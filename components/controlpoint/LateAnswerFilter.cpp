/*
 * Keeps, for each pair of source and UDN, the time of the last byebye and whether the device is on
 * hold. Byebye starts the window, an Answer inside it sets the hold, and Alive or a later Answer
 * lifts it.
 */
#include "components/controlpoint/LateAnswerFilter.h"

void LateAnswerFilter::Byebye(const void* source, const std::string& udn, int64_t now) {
  DropOldByebyes(now);
  byebyes_[Key(source, udn)] = now;
}

bool LateAnswerFilter::Alive(const void* source, const std::string& udn) {
  Key key(source, udn);
  // Without this, an answer arriving just after the alive would put the device on hold again.
  byebyes_.erase(key);
  return Release(key);
}

bool LateAnswerFilter::Answer(const void* source, const std::string& udn, int64_t now) {
  Key key(source, udn);
  auto byebye = byebyes_.find(key);
  // With the default window, an answer 4.9 s after the byebye is held, one at exactly 5 s is not.
  if (byebye != byebyes_.end() && now - byebye->second < window_) {
    held_.insert(key);
    return false;
  }
  return Release(key);
}

bool LateAnswerFilter::IsHeld(const void* source, const std::string& udn) const {
  return held_.count(Key(source, udn)) != 0;
}

void LateAnswerFilter::Forget(const void* source) {
  for (auto it = byebyes_.begin(); it != byebyes_.end();) {
    it = it->first.first == source ? byebyes_.erase(it) : std::next(it);
  }
  for (auto it = held_.begin(); it != held_.end();) {
    it = it->first == source ? held_.erase(it) : std::next(it);
  }
}

void LateAnswerFilter::Clear() {
  byebyes_.clear();
  held_.clear();
}

bool LateAnswerFilter::Release(const Key& key) { return held_.erase(key) != 0; }

// A byebye older than the window holds nothing back; the map stays as small as the
// number of devices leaving at a time.
void LateAnswerFilter::DropOldByebyes(int64_t now) {
  for (auto it = byebyes_.begin(); it != byebyes_.end();) {
    it = now - it->second >= window_ ? byebyes_.erase(it) : std::next(it);
  }
}
