// LateAnswerFilter: holds back the search answers a device sends after its byebye.
//
// A device that stops says ssdp:byebye, yet answers to M-SEARCHes it received
// before may still be on their way: a device answers within MX seconds of a search,
// and some (libupnp-based ones) keep sending the answers they had scheduled while
// they shut down. GSSDP takes such an answer as the device being back, and GUPnP
// loads its description, which often still works; the device would then stay
// present although it is gone. So an answer that comes within the window after the
// device's byebye on the same source puts the device on hold: the search ignores its
// sighting. A device that really came back announces itself (ssdp:alive, which every
// device sends when it starts and then periodically), and an alive ends the hold, as
// does an answer after the window.
//
// Sources are the SSDP clients the messages arrived on; devices are root UDNs.
// Plain data; the search uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_LATEANSWERFILTER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_LATEANSWERFILTER_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>

class LateAnswerFilter {
 public:
  // Searches go out with GSSDP's MX of 3 seconds; two more for the way and for a
  // busy device.
  static constexpr int64_t WindowMicroseconds = 5 * 1000 * 1000;

  explicit LateAnswerFilter(int64_t windowMicroseconds = WindowMicroseconds)
      : window_(windowMicroseconds) {}

  // `udn` said byebye to `source` at `now` (monotonic microseconds), for one of its
  // USNs. A hold stays: a device sends its byebyes more than once, for each USN, and
  // a late answer may come between them.
  void Byebye(const void* source, const std::string& udn, int64_t now);
  // `udn` announced itself to `source`. True when this ends a hold.
  bool Alive(const void* source, const std::string& udn);
  // `udn` answered a search on `source` at `now`. It is held when its byebye on
  // `source` is less than the window ago. True when this ends a hold.
  bool Answer(const void* source, const std::string& udn, int64_t now);
  // Whether the search is to ignore `source`'s sighting of `udn`.
  bool IsHeld(const void* source, const std::string& udn) const;
  // Forgets what `source` heard (it stopped), or everything.
  void Forget(const void* source);
  void Clear();

 private:
  using Key = std::pair<const void*, std::string>;
  bool Release(const Key& key);
  void DropOldByebyes(int64_t now);

  int64_t window_;
  std::map<Key, int64_t> byebyes_;
  std::set<Key> held_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_LATEANSWERFILTER_H_
