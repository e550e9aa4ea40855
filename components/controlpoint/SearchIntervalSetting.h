// SearchIntervalSetting: how often the component sends its search again of its own
// accord, for hosts that never poll (ICpFinder::SearchAgain).
//
// Registry value (HKEY_LOCAL_MACHINE, read when a search begins; see
// platform/HostSetupKeys.h):
//   key   SOFTWARE\tevds\ControlPoint
//   value "SearchInterval" (REG_DWORD): seconds between two searches; 0: the
//         component makes no searches of its own. Absent, or not a REG_DWORD: 30.
//
// Why 30: a device that vanishes without a byebye is checked after missing two
// searches in a row (PresenceRules), so it is reported gone at most two intervals, an
// answer window (6 s) and a check (the finder's time-out, 3 s as the library sets it)
// after it went: 69 s, well within a minute and a half, with room for checks that
// wait their turn. A search every 30 s costs a handful of M-SEARCHes a minute on
// each interface and one answer per device, far below what devices and networks
// take; a host that polls at least as often makes the component's own searches
// unnecessary, and they are then not sent (see PresenceWatch).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SEARCHINTERVALSETTING_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SEARCHINTERVALSETTING_H_

#include "platform/HostSetupKeys.h"

class SearchIntervalSetting {
 public:
  static constexpr unsigned DefaultSeconds = host_setup::DefaultSearchIntervalSeconds;

  // The interval in seconds; 0 when the component's own searches are off.
  static unsigned Read();
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SEARCHINTERVALSETTING_H_
