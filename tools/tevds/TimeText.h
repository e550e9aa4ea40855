// TimeText: the times the tool prints, all in local time: an event's time with its
// date, and ISO 8601 times with the offset from UTC for JSON.
#ifndef TEVDS_TOOLS_TEVDS_TIMETEXT_H_
#define TEVDS_TOOLS_TEVDS_TIMETEXT_H_

#include <chrono>
#include <string>

class TimeText {
 public:
  // "2024-05-03 10:42:07.315".
  static std::string Event(std::chrono::system_clock::time_point time);
  // "2024-05-03T10:42:07.315+02:00".
  static std::string Iso(std::chrono::system_clock::time_point time);
  // A time as the library stores it (datetime('now', 'localtime'): "2024-05-03
  // 10:42:07", local time) as "2024-05-03T10:42:07+02:00", with the offset that
  // held at that time; empty for an empty text; the text as it is when it is not
  // such a time.
  static std::string IsoFromDatabase(const std::string& local);
};

#endif  // TEVDS_TOOLS_TEVDS_TIMETEXT_H_
