// PresenceWatch: finds the devices of a search that left without a byebye, and has
// them withdrawn as a byebye would; the rules are PresenceRules'.
//
// The search tells it what it hears (every SSDP message naming a device it announced,
// with its sender) and when its searches go out; every description the finder's
// DescriptionLoader loads counts as hearing the device it describes. The watch
//   - closes each search's answer window and lets the rules count the devices that
//     missed it;
//   - sends the search again of its own accord when none went out for the search
//     interval (SearchIntervalSetting; 0: never), so that a host that never polls
//     gets the same as one that does, and one that polls often enough causes none;
//   - every quarter of the silent limit, lets the rules find the devices silent for
//     it while no search went out;
//   - checks the devices the rules say are due, each with one GET of its description
//     URL through the DescriptionLoader (its session, limits, deadline and identity
//     headers; the checks are one source of the loader's, at most checksInFlight
//     running at once), and hands the outcome to the rules: an HTTP answer of any
//     kind means the device is there; one that cannot be reached (CP_E_UNREACHABLE:
//     refused, reset, no route, the loader's deadline) is withdrawn
//     (Search::Vanished);
//   - takes a byebye for a device as its own only when it comes from an address the
//     device was heard from or served its description from; another is a reason to
//     check the device, and the search drops it.
//
// Component thread only. The search outlives the watch, and Stop, or the watch's
// destruction, ends every check and timer without a call back.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_PRESENCEWATCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_PRESENCEWATCH_H_

#include <libgupnp/gupnp.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "components/controlpoint/DescriptionLoader.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/LoopTimer.h"
#include "components/controlpoint/PresenceRules.h"
#include "platform/Platform.h"

class PresenceWatch {
 public:
  // What the watch needs of its search.
  class Search {
   public:
    virtual ~Search() = default;
    // The device proxy of the present root device `udn` (its description URL, and the
    // context of its own network); empty when there is none.
    virtual GObjectRef<GUPnPDeviceProxy> Lookup(const std::string& udn) const = 0;
    // Sends the search once more on every context.
    virtual HRESULT Again() = 0;
    // `udn` could not be reached: the search withdraws it as if it had said byebye.
    // Called from the loop, never from inside a call of the search's.
    virtual void Vanished(const std::string& udn) = 0;
  };

  PresenceWatch(Search* search, std::weak_ptr<DescriptionLoader> loader,
                const PresenceRules::Timing& timing);
  ~PresenceWatch();
  PresenceWatch(const PresenceWatch&) = delete;
  PresenceWatch& operator=(const PresenceWatch&) = delete;

  // The search began; it searches again of its own accord every
  // `searchIntervalSeconds` (0: never).
  void Start(unsigned searchIntervalSeconds);
  // The search ended: checks, timers and devices are dropped.
  void Stop();

  // A search went out on every context.
  void SearchSent();
  // The search announced `udn`, described at `location` (again when it moved), as
  // `sender` named it.
  void Appeared(const std::string& udn, const std::string& location, const std::string& sender);
  // `udn` left the search.
  void Left(const std::string& udn);
  // An SSDP message naming `udn` came from `sender`.
  void Heard(const std::string& udn, const std::string& sender);
  // Whether a byebye for `udn` from `sender` is to be taken: true for a device not
  // watched and for the device's own address; otherwise the device is checked.
  bool TakesByebye(const std::string& udn, const std::string& sender);

  // The time, in monotonic microseconds.
  static int64_t Now() { return g_get_monotonic_time(); }

 private:
  void OnWindowClosed();
  void OnSearchDue();
  void OnSilenceTick();
  void ScheduleWindow();
  void ScheduleSearch();
  void StartChecks();
  bool StartCheck(const std::string& udn);
  void Checked(const std::string& udn, const CpError& error);
  void DescriptionAnswered(const std::string& url);

  Search* search_;
  std::weak_ptr<DescriptionLoader> loader_;
  const PresenceRules::Timing timing_;
  PresenceRules rules_;
  bool running_ = false;
  int64_t searchInterval_ = 0;  // microseconds; 0: no searches of its own
  LoopTimer windowTimer_;
  LoopTimer searchTimer_;
  LoopTimer silenceTimer_;
  std::map<std::string, DescriptionLoader::Ticket> checks_;  // by UDN
  std::unordered_map<std::string, std::string> byLocation_;  // location: UDN
  std::map<std::string, std::string> locations_;             // UDN: location
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_PRESENCEWATCH_H_
