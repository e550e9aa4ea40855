// EventPrinter: prints each callback of a search, with the device's friendly name
// and type read back from server_tbl, as one line of text:
//
//   2024-05-03 10:42:07.315  added    uuid:4d696e69-...  server    "Living room NAS"
//
// or as one JSON object a line (Json), with the time in ISO 8601 with its offset:
//
//   {"time": "2024-05-03T10:42:07.315+02:00", "event": "added", "udn": "uuid:...", ...}
//
// The tool's own notes are lines of their own, with the time in front; in JSON they
// go to standard error, so that standard output holds the events alone. The
// library's diagnostics lines go to standard error as they are (their device texts
// made printable). Every line is flushed and checked (OutputBuffer::Check).
//
// The printer keeps the devices the search named: those the callbacks named as added
// or updated, and those the library's warnings (engine/ChangeWarning.h) named as not
// stored; of these, the ones whose last news was such a warning count as not stored.
#ifndef TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_
#define TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/tevds/CallbackQueue.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/ProgressLine.h"

class EventPrinter {
 public:
  enum Format { Text, Json };

  // `database` and `progress` must outlive the printer.
  EventPrinter(std::ostream& out, const DeviceDatabase& database, ProgressLine& progress,
               Format format = Text);

  // Throws CommandError (ExitFailure) when the output cannot be written.
  void Print(const std::vector<SearchEvent>& events);
  // A line of the tool's own, with the time in front.
  void Note(const std::string& text);

  // The distinct devices named so far by OnDeviceAdded or OnDeviceUpdated, or by a
  // warning of a change not stored.
  const std::set<std::string>& seen() const { return seen_; }
  // Those of them whose last change the library could not store (or had not stored
  // yet).
  const std::set<std::string>& unstored() const { return unstored_; }

  static const char* KindText(SearchEvent::Kind kind);

 private:
  void Print(const SearchEvent& event);
  void PrintSaid(const SearchEvent& event);
  void PrintText(const SearchEvent& event, const std::optional<DeviceRecord>& device);
  void PrintJson(const SearchEvent& event, const std::optional<DeviceRecord>& device);

  std::ostream& out_;
  const DeviceDatabase& database_;
  ProgressLine& progress_;
  Format format_;
  std::set<std::string> seen_;
  std::set<std::string> unstored_;
};

#endif  // TEVDS_TOOLS_TEVDS_EVENTPRINTER_H_
