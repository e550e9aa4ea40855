#include "tools/tevds/EventPrinter.h"

#include <time.h>

#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/JsonWriter.h"
#include "tools/tevds/TablePrinter.h"

EventPrinter::EventPrinter(std::ostream& out, const DeviceDatabase& database,
                           ProgressLine& progress)
    : out_(out), database_(database), progress_(progress) {}

void EventPrinter::Print(const std::vector<SearchEvent>& events) {
  for (const SearchEvent& event : events) Print(event);
}

void EventPrinter::Note(const std::string& text) {
  progress_.Clear();
  out_ << TimeText(std::chrono::system_clock::now()) << "  " << text << std::endl;
}

const char* EventPrinter::KindText(SearchEvent::Kind kind) {
  switch (kind) {
    case SearchEvent::kAdded:
      return "added";
    case SearchEvent::kUpdated:
      return "updated";
    case SearchEvent::kRemoved:
      return "removed";
    case SearchEvent::kExpired:
      return "expired";
    case SearchEvent::kChecked:
      return "checked";
  }
  return "?";
}

std::string EventPrinter::TimeText(std::chrono::system_clock::time_point time) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  const long milliseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
      1000);
  struct tm local;
  localtime_r(&seconds, &local);
  char text[32];
  snprintf(text, sizeof(text), "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
           milliseconds);
  return text;
}

// The row is read when the event is printed, a moment after the library wrote it;
// a device removed from the table since then shows without name and type.
void EventPrinter::Print(const SearchEvent& event) {
  if (event.kind == SearchEvent::kAdded || event.kind == SearchEvent::kUpdated) {
    seen_.insert(event.udn);
  }
  const std::optional<DeviceRecord> device = database_.FindDevice(event.udn);
  std::string kind = KindText(event.kind);
  std::string type = DeviceCodes::TypeText(device ? device->deviceType : std::nullopt);
  kind.append(kind.size() < 8 ? 8 - kind.size() : 0, ' ');
  type.append(type.size() < 9 ? 9 - type.size() : 0, ' ');
  const std::string name =
      device ? TablePrinter::Printable(JsonWriter::Quote(device->friendlyName)) : "-";
  progress_.Clear();
  out_ << TimeText(event.time) << "  " << kind << " " << TablePrinter::Printable(event.udn) << "  "
       << type << " " << name << std::endl;
}
