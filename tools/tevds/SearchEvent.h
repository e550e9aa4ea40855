// SearchEvent: one callback of the library, as the tool received it.
#ifndef TEVDS_TOOLS_TEVDS_SEARCHEVENT_H_
#define TEVDS_TOOLS_TEVDS_SEARCHEVENT_H_

#include <chrono>
#include <string>

struct SearchEvent {
  enum Kind { kAdded, kUpdated, kRemoved, kExpired, kChecked };

  std::chrono::system_clock::time_point time;
  Kind kind;
  std::string udn;  // UTF-8
};

#endif  // TEVDS_TOOLS_TEVDS_SEARCHEVENT_H_
