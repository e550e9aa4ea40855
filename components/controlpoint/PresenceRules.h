// PresenceRules: when a root device that left without a byebye is to be checked, and
// what the check's outcome means.
//
// Most devices leave without a word: switched off at the wall, a lid closed, out of
// the Wi-Fi's reach, a crash. Such a device stops answering searches. The search
// tells the rules what it hears and what it sends:
//   - Track when a device is announced, Forget when it has left;
//   - Heard for every SSDP message that names the device and every HTTP answer from
//     it, with the address it came from when there is one (NoteAddress);
//   - SearchSent for every search that went out on every context.
// A search's answer window closes `answerWindow` after it went out. A tracked device
// not heard since the search was sent, when its window closes, missed that search;
// one that missed two searches in a row is due for a check. So is a device silent
// for `silentLimit` while no search went out for as long (the component's own
// searches are off and the host does not poll), and a device that a byebye from an
// address it was never heard from names (Suspect): UPnP has no authentication, and
// anyone can send that byebye.
//
// A check is one HTTP request to the device's description URL. NextCheck hands the
// due devices out in the order they became due, while fewer than `checksInFlight`
// checks run, never two of one device at a time; CheckDone takes the outcome. Any
// HTTP answer, an error status too, means the device is there, and counts as hearing
// it; a device that cannot be reached (refused, reset, no route, no answer in time)
// is gone, unless it was heard while its check ran. A device heard before its check
// started needs none.
//
// Times are monotonic microseconds. Plain data; the search's PresenceWatch uses it on
// the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_PRESENCERULES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_PRESENCERULES_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <set>
#include <string>

class PresenceRules {
 public:
  struct Timing {
    // GSSDP's MX of 3 seconds after the last of a search's three M-SEARCHes (sent
    // over one second), and two more for the way and for a busy device.
    int64_t answerWindow = 6 * 1000 * 1000;
    int64_t silentLimit = 60 * 1000 * 1000;
    unsigned checksInFlight = 4;
  };

  enum class CheckOutcome {
    Answered,     // an HTTP answer of any status, understood or not
    Unreachable,  // refused, reset, no route, or no answer before the deadline
  };

  PresenceRules() : PresenceRules(Timing()) {}
  explicit PresenceRules(const Timing& timing) : timing_(timing) {}

  // `udn` is announced at `now`, which counts as hearing it; a device tracked already
  // is only heard.
  void Track(const std::string& udn, int64_t now);
  // `udn` has left (a byebye, expiry, a check): everything about it is forgotten,
  // and a check of it still running counts for nothing.
  void Forget(const std::string& udn);
  bool IsTracked(const std::string& udn) const { return devices_.count(udn) != 0; }

  // An SSDP message or HTTP answer of a tracked `udn` arrived at `now`; a check it was
  // due for is no longer needed. Untracked devices are ignored.
  void Heard(const std::string& udn, int64_t now);
  // `udn` was heard from, or served its description from, `address` (an IPv4 or
  // IPv6 address, in brackets or not, with a zone or not).
  void NoteAddress(const std::string& udn, const std::string& address);
  // Whether `address` is one that NoteAddress gave for `udn`.
  bool IsOwnAddress(const std::string& udn, const std::string& address) const;
  // A byebye for a tracked `udn` came from an address not its own: it is due for a
  // check.
  void Suspect(const std::string& udn);

  // A search went out on every context at `now`.
  void SearchSent(int64_t now);
  // When the earliest answer window still open closes; -1 when none is open.
  int64_t NextWindowClose() const;
  // Closes every answer window that ends at `now` or before, oldest first: each
  // tracked device not heard since its search missed it, the others missed none.
  void CloseWindows(int64_t now);
  // Makes due every device silent for the silent limit, when no search went out for
  // as long.
  void CheckSilence(int64_t now);

  // The next device to check, marked as being checked from `now`; false when none is
  // due or `checksInFlight` run already.
  bool NextCheck(int64_t now, std::string* udn);
  // The outcome of `udn`'s check at `now`. True when the device is gone; false when it
  // is there, and when it was not being checked (it was forgotten meanwhile).
  bool CheckDone(const std::string& udn, CheckOutcome outcome, int64_t now);
  // `udn`'s check could not be made (its description URL is not known, the loader
  // refused it): it is no longer running, and the device becomes due again as the
  // rules say.
  void CheckDropped(const std::string& udn);

  unsigned ChecksRunning() const { return running_; }
  // Forgets everything.
  void Clear();

  // The address text in the form NoteAddress compares: no brackets, no zone, lower
  // case.
  static std::string PlainAddress(const std::string& address);

 private:
  struct Device {
    int64_t lastHeard = 0;
    unsigned missed = 0;
    bool due = false;
    bool checking = false;
    int64_t checkStarted = 0;
    std::set<std::string> addresses;
  };
  void MakeDue(const std::string& udn, Device* device);

  const Timing timing_;
  std::map<std::string, Device> devices_;
  // Devices in the order they became due; an entry whose device is no longer due
  // is skipped.
  std::deque<std::string> due_;
  std::deque<int64_t> windows_;  // the send times of the searches, oldest first
  bool searched_ = false;
  int64_t lastSearch_ = 0;
  unsigned running_ = 0;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_PRESENCERULES_H_
