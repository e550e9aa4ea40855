/*
 * Holds messages of devices until Next hands them out, one per key, in turn among the senders they
 * came from. Each sender has its keys in order of arrival and at most one place in the two turn
 * queues, where the doubtful senders come after the others. An index of senders by number of
 * waiting keys shows whom to take from when the total is reached. Keep and Next, with the
 * removals, must change the device, its sender's keys and that index together.
 */
#include "components/controlpoint/WaitingDevices.h"

#include <algorithm>

// GSSDP's resource browser reads these of an alive or a search answer.
const char* const WaitingDevices::kKeptHeaders[] = {
    "USN", "NT", "NTS", "ST", "Location", "AL", "Cache-Control", "Expires", nullptr};

size_t WaitingDevices::Message::Bytes() const {
  size_t bytes = from.size();
  for (const auto& header : headers) bytes += header.first.size() + header.second.size();
  return bytes;
}

WaitingDevices::Kept WaitingDevices::Keep(const std::string& source, const std::string& key,
                                          Message message, bool doubtful) {
  // A message too large is refused before the lookup, so a device already waiting keeps its
  // earlier message.
  if (message.Bytes() > kMostBytes) return Kept::kNotKept;
  auto known = devices_.find(key);
  if (known != devices_.end()) {
    if (known->second.source == source) {
      // The device keeps its place among its sender's keys; only the message is newer.
      known->second.message = std::move(message);
      return Kept::kReplaced;
    }
    // Heard from another sender now: it waits for that one.
    Remove(key);
  }
  const auto existing = senders_.find(source);
  const size_t waiting = existing != senders_.end() ? existing->second.keys.size() : 0;
  if (waiting >= perSource_) return Kept::kNotKept;
  if (devices_.size() >= total_ && !MakeRoomFor(source)) return Kept::kNotKept;
  // Looked up only now, because making room may compact the queues and erase senders with no keys.
  // The count in `waiting` still holds, as room is made only at the cost of another sender.
  Sender& sender = senders_[source];
  sender.keys.push_back(key);
  Resize(source, waiting, waiting + 1);
  devices_[key] = Device{key, source, std::move(message)};
  if (!sender.inTurn) EnterTurns(source, doubtful);
  return Kept::kNew;
}

bool WaitingDevices::Next(const std::function<bool(const std::string& source)>& canTake,
                          const std::function<bool(const std::string& source)>& isDoubtful,
                          Device* next) {
  for (std::deque<std::string>* turns : {&turns_, &doubtfulTurns_}) {
    // The length is taken once, so senders put back at the end are not asked again in this call.
    // Those moved to the doubtful queue are still reached, since its length is read after the
    // first queue is done.
    for (size_t left = turns->size(); left > 0; --left) {
      std::string source = std::move(turns->front());
      turns->pop_front();
      auto sender = senders_.find(source);
      if (sender == senders_.end()) continue;
      if (sender->second.keys.empty()) {
        senders_.erase(sender);
        continue;
      }
      // A sender found doubtful since it joined waits behind the others.
      if (turns == &turns_ && isDoubtful(source)) {
        doubtfulTurns_.push_back(std::move(source));
        continue;
      }
      if (!canTake(source)) {
        turns->push_back(std::move(source));
        continue;
      }
      std::deque<std::string>& keys = sender->second.keys;
      auto device = devices_.find(keys.front());
      *next = std::move(device->second);
      devices_.erase(device);
      keys.pop_front();
      Resize(source, keys.size() + 1, keys.size());
      sender->second.inTurn = false;
      if (keys.empty()) {
        senders_.erase(sender);
      } else {
        // Going to the back lets the senders alternate: with A1, A2, A3 waiting from A and B1 from
        // B, the order is A1, B1, A2, A3.
        EnterTurns(source, isDoubtful(source));
      }
      return true;
    }
  }
  return false;
}

void WaitingDevices::Forget(const std::string& key) {
  if (devices_.count(key) != 0) Remove(key);
}

void WaitingDevices::ForgetClient(const void* client) {
  // The keys are gathered first because Remove erases from the map being walked.
  std::vector<std::string> going;
  for (const auto& device : devices_) {
    if (device.second.message.client == client) going.push_back(device.first);
  }
  for (const std::string& key : going) Remove(key);
}

void WaitingDevices::Clear() {
  devices_.clear();
  senders_.clear();
  bySize_.clear();
  turns_.clear();
  doubtfulTurns_.clear();
}

void WaitingDevices::Remove(const std::string& key) {
  auto device = devices_.find(key);
  // A copy, since the device that holds the string is erased next.
  const std::string source = device->second.source;
  devices_.erase(device);
  auto sender = senders_.find(source);
  std::deque<std::string>& keys = sender->second.keys;
  keys.erase(std::find(keys.begin(), keys.end(), key));
  Resize(source, keys.size() + 1, keys.size());
  // A sender still in a turn queue stays, even without keys, so that a new device of its takes up
  // the old place instead of adding a second one. Next or Compact drops it later.
  if (keys.empty() && !sender->second.inTurn) senders_.erase(sender);
  Compact();
}

bool WaitingDevices::MakeRoomFor(const std::string& source) {
  if (bySize_.empty()) return false;
  const auto& most = *bySize_.rbegin();
  auto own = senders_.find(source);
  const size_t mine = own != senders_.end() ? own->second.keys.size() : 0;
  // Room is taken only from a sender with more waiting than this one. With A at 5 and B at 2, a
  // new device of B pushes out A's oldest, while a new one of A is refused.
  if (most.first <= mine) return false;
  // Copied because Remove erases the key from the very queue it is read from.
  const std::string oldest = senders_[most.second].keys.front();
  Remove(oldest);
  return true;
}

// The index holds only senders with something waiting, so a count of zero has no entry to erase or
// insert.
void WaitingDevices::Resize(const std::string& source, size_t from, size_t to) {
  if (from > 0) bySize_.erase({from, source});
  if (to > 0) bySize_.insert({to, source});
}

void WaitingDevices::EnterTurns(const std::string& source, bool doubtful) {
  senders_[source].inTurn = true;
  (doubtful ? doubtfulTurns_ : turns_).push_back(source);
}

void WaitingDevices::Compact() {
  // Sweeping only past this bound spares most removals a walk through both queues: with 10 senders
  // waiting, it starts above 84 places.
  if (turns_.size() + doubtfulTurns_.size() <= 2 * bySize_.size() + 64) return;
  for (std::deque<std::string>* turns : {&turns_, &doubtfulTurns_}) {
    std::deque<std::string> kept;
    for (std::string& source : *turns) {
      auto sender = senders_.find(source);
      if (sender == senders_.end()) continue;
      if (sender->second.keys.empty()) {
        senders_.erase(sender);
        continue;
      }
      kept.push_back(std::move(source));
    }
    turns->swap(kept);
  }
}
