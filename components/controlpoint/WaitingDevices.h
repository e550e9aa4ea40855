// WaitingDevices: the new root devices that NewDeviceGate could not take yet, each
// with the last SSDP message heard of it, so that it is taken when its turn comes
// without having to be heard again.
//
// A device waits under a key of the caller's (its UDN and the client that heard it),
// once: a later message of it replaces the one kept. At most
// `perSource` devices wait for one sender and `total` in all. When all places are
// held, a newcomer takes the place of the oldest device of the sender with the most
// waiting, as long as that sender has more than the newcomer's own; otherwise the
// newcomer is not kept. Next hands the devices out in turn between their senders,
// oldest first within one, senders the gate finds doubtful after the others.
//
// Only what GSSDP reads of an alive or a search answer is kept (the headers below),
// at most kMostBytes of it: a message with more is not kept.
//
// Plain data; the search uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_WAITINGDEVICES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_WAITINGDEVICES_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class WaitingDevices {
 public:
  // The headers kept of a message, and how many bytes of them at most.
  static const char* const kKeptHeaders[];
  static constexpr size_t kMostBytes = 1024;

  // A message as the search heard it: on which client (compared, never used), when
  // (monotonic microseconds), from whom, of which kind, naming which root device,
  // with the kept headers' names and values.
  struct Message {
    const void* client = nullptr;
    int64_t heardAt = 0;
    std::string udn;
    std::string from;
    unsigned port = 0;
    int type = 0;
    std::vector<std::pair<std::string, std::string>> headers;

    size_t Bytes() const;
  };
  struct Device {
    std::string key;
    std::string source;
    Message message;
  };
  enum class Kept { kNew, kReplaced, kNotKept };

  WaitingDevices(size_t perSource, size_t total) : perSource_(perSource), total_(total) {}

  // Keeps `message` for the device `key` of `source`, a doubtful sender or not.
  Kept Keep(const std::string& source, const std::string& key, Message message, bool doubtful);
  // The next device in turn whose sender `canTake` allows, out of the waiting room;
  // false when none is allowed. `isDoubtful` sorts a sender when it joins the turns.
  // Each sender is asked once at most per call.
  bool Next(const std::function<bool(const std::string& source)>& canTake,
            const std::function<bool(const std::string& source)>& isDoubtful, Device* next);
  // The device `key` no longer waits (it said byebye).
  void Forget(const std::string& key);
  // The devices heard on `client` no longer wait (the client is going).
  void ForgetClient(const void* client);

  bool Empty() const { return devices_.empty(); }
  size_t Count() const { return devices_.size(); }
  // The senders it holds anything of, devices or a place in the turns.
  size_t SendersHeld() const { return senders_.size(); }
  void Clear();

 private:
  struct Sender {
    std::deque<std::string> keys;  // oldest first
    bool inTurn = false;
  };

  void Remove(const std::string& key);
  bool MakeRoomFor(const std::string& source);
  void Resize(const std::string& source, size_t from, size_t to);
  void EnterTurns(const std::string& source, bool doubtful);
  // Drops the senders left in the turns without a device, once they are many.
  void Compact();

  const size_t perSource_;
  const size_t total_;
  std::unordered_map<std::string, Device> devices_;
  std::unordered_map<std::string, Sender> senders_;
  // Senders by the number of devices they have waiting.
  std::set<std::pair<size_t, std::string>> bySize_;
  // The turns: senders with devices waiting, the doubtful ones apart.
  std::deque<std::string> turns_;
  std::deque<std::string> doubtfulTurns_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_WAITINGDEVICES_H_
