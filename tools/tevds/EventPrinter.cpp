/*
 * Turns search events into lines of text or JSON and keeps the two sets of devices the search
 * named. Each event takes one of two paths: a Said text is parsed for a storage warning and goes
 * to standard error, and any other event is joined with its database row and written to the output
 * stream. Both paths update the same sets, so the order in which events are printed decides which
 * devices end up as unstored.
 */
#include "tools/tevds/EventPrinter.h"

#include <iostream>

#include "engine/ChangeWarning.h"
#include "platform/Utf8Text.h"
#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/JsonWriter.h"
#include "tools/tevds/OutputBuffer.h"
#include "tools/tevds/TerminalText.h"
#include "tools/tevds/TimeText.h"

EventPrinter::EventPrinter(std::ostream& out, const DeviceDatabase& database,
                           ProgressLine& progress, Format format)
    : out_(out), database_(database), progress_(progress), format_(format) {}

void EventPrinter::Print(const std::vector<SearchEvent>& events) {
  for (const SearchEvent& event : events) Print(event);
}

void EventPrinter::Note(const std::string& text) {
  const std::string line = TimeText::Event(std::chrono::system_clock::now()) + "  " + text;
  if (format_ == Json) {
    std::cerr << line << std::endl;
    return;
  }
  // A progress text may still stand on the terminal's current line; without clearing it the note
  // would be appended to it.
  progress_.Clear();
  out_ << line << std::endl;
  OutputBuffer::Check(out_);
}

const char* EventPrinter::KindText(SearchEvent::Kind kind) {
  switch (kind) {
    case SearchEvent::Added:
      return "added";
    case SearchEvent::Updated:
      return "updated";
    case SearchEvent::Removed:
      return "removed";
    case SearchEvent::Expired:
      return "expired";
    case SearchEvent::Checked:
      return "checked";
    case SearchEvent::Said:
      return "said";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

// The row is read when the event is printed, a moment after the library wrote it;
// a device removed from the table since then shows without name and type.
void EventPrinter::Print(const SearchEvent& event) {
  if (event.kind == SearchEvent::Said) {
    PrintSaid(event);
    return;
  }
  if (event.kind == SearchEvent::Added || event.kind == SearchEvent::Updated) {
    // A set, so a device added and then updated counts once. Removed, Expired and Checked events
    // add nothing here.
    seen_.insert(event.udn);
  }
  // A callback comes only for a change that was stored.
  unstored_.erase(event.udn);
  const std::optional<DeviceRecord> device = database_.FindDevice(event.udn);
  if (format_ == Json) {
    PrintJson(event, device);
  } else {
    PrintText(event, device);
  }
  // Throws on a failed write, which also leaves the rest of the batch unprinted.
  OutputBuffer::Check(out_);
}

// On standard error, also in JSON: standard output holds the events alone there.
void EventPrinter::PrintSaid(const SearchEvent& event) {
  ChangeWarning warning;
  // Text that does not parse as a warning leaves both sets alone and is still printed below.
  if (ChangeWarning::Parse(FromUtf8(event.text), &warning)) {
    const std::string udn = ToUtf8(warning.udn);
    seen_.insert(udn);
    // Any state but StoredLate counts as not stored. A first warning for a device puts it in both
    // sets; a later StoredLate takes it out of unstored_ but leaves it in seen_.
    if (warning.state == ChangeWarning::StoredLate) {
      unstored_.erase(udn);
    } else {
      unstored_.insert(udn);
    }
  }
  progress_.Clear();
  // Flushes the output first, so that the lines already printed come before this one when both
  // streams share a terminal.
  OutputBuffer::Check(out_);
  std::cerr << TerminalText::Printable(event.text) << std::endl;
}

void EventPrinter::PrintText(const SearchEvent& event, const std::optional<DeviceRecord>& device) {
  const std::string type = DeviceCodes::TypeText(device ? device->deviceType : std::nullopt);
  // Quoting sets a missing row apart from odd names: no row shows as a bare -, a device named -
  // shows as "-".
  const std::string name =
      device ? TerminalText::Printable(JsonWriter::Quote(device->friendlyName)) : "-";
  progress_.Clear();
  out_ << TimeText::Event(event.time) << "  " << TerminalText::PadRight(KindText(event.kind), 8)
       << " " << TerminalText::Printable(event.udn) << "  " << TerminalText::PadRight(type, 9)
       << " " << name << std::endl;
}

void EventPrinter::PrintJson(const SearchEvent& event, const std::optional<DeviceRecord>& device) {
  JsonWriter json(JsonWriter::OneLine);
  json.BeginObject();
  json.Key("time");
  json.String(TimeText::Iso(event.time));
  json.Key("event");
  json.String(KindText(event.kind));
  json.Key("udn");
  json.String(event.udn);
  json.Key("device_type");
  json.Integer(device ? device->deviceType : std::nullopt);
  json.Key("type_text");
  json.String(DeviceCodes::TypeText(device ? device->deviceType : std::nullopt));
  json.Key("friendly_name");
  // Null means no row was found; a recorded device with an empty name gives "" instead. The keys
  // are the same either way.
  if (device) {
    json.String(device->friendlyName);
  } else {
    json.Null();
  }
  json.EndObject();
  out_ << json.text() << std::flush;
}
