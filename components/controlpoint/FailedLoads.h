// FailedLoads: the root devices whose description could not be loaded, each kept
// away for a while on the client that heard it, so that a device whose description
// never loads (too large, not understood, nothing answering) is not fetched again
// every time it is heard. A message naming another location is not kept away: the
// device moved.
//
// At most `capacity` devices are held, the oldest let go first. Plain data; the
// search uses it on the component thread. Times are monotonic microseconds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_FAILEDLOADS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_FAILEDLOADS_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <utility>

class FailedLoads {
 public:
  // How long a device is kept away.
  static constexpr int64_t kRestMicroseconds = 60 * 1000000LL;

  explicit FailedLoads(size_t capacity) : capacity_(capacity) {}

  // The load of `udn` from `location`, heard on `client`, failed for good at `now`.
  void Note(const void* client, const std::string& udn, const std::string& location, int64_t now);
  // Whether a message heard on `client` at `now` naming `udn` at `location` is kept
  // away.
  bool Holds(const void* client, const std::string& udn, const std::string& location, int64_t now);
  void ForgetClient(const void* client);
  size_t Count() const { return failures_.size(); }
  void Clear();

 private:
  using Key = std::pair<const void*, std::string>;
  struct Failure {
    std::string location;
    int64_t until;
  };

  void Expire(int64_t now);

  const size_t capacity_;
  std::map<Key, Failure> failures_;
  std::deque<std::pair<int64_t, Key>> order_;  // by time noted, oldest first
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_FAILEDLOADS_H_
