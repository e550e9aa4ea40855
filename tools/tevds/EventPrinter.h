// EventPrinter: prints each callback of a search as one line, with the device's
// friendly name and type read back from server_tbl:
//
//   10:42:07.315  added    uuid:4d696e69-...  server    "Living room NAS"
//
// It counts the distinct devices the callbacks named as added or updated.
#ifndef TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_
#define TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/ProgressLine.h"
#include "tools/tevds/SearchEvent.h"

class EventPrinter {
 public:
  // `database` and `progress` must outlive the printer.
  EventPrinter(std::ostream& out, const DeviceDatabase& database, ProgressLine& progress);

  void Print(const std::vector<SearchEvent>& events);
  // A plain line of the tool's own, with the time in front.
  void Note(const std::string& text);

  // Distinct devices named by OnDeviceAdded or OnDeviceUpdated so far.
  size_t seen() const { return seen_.size(); }

  static const char* KindText(SearchEvent::Kind kind);
  // The local time of day with milliseconds, "10:42:07.315".
  static std::string TimeText(std::chrono::system_clock::time_point time);

 private:
  void Print(const SearchEvent& event);

  std::ostream& out_;
  const DeviceDatabase& database_;
  ProgressLine& progress_;
  std::set<std::string> seen_;
};

#endif  // TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_
