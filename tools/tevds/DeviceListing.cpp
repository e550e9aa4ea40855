/*
 * Chooses which recorded devices to show, sorts them, and prints them as a table or a JSON array.
 * The constructor does the choosing and sorting once and both printing methods only read its
 * result, so they show the same devices in the same order. It also counts the expired devices it
 * left out, which the table mentions under its rows and the JSON does not.
 */
#include "tools/tevds/DeviceListing.h"

#include <strings.h>

#include <algorithm>

#include "db/ServerTables.h"
#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/JsonWriter.h"
#include "tools/tevds/TablePrinter.h"
#include "tools/tevds/TimeText.h"

namespace {

bool ShownBefore(const DeviceRecord& a, const DeviceRecord& b) {
  const int rankA = DeviceCodes::StatusRank(a.status);
  const int rankB = DeviceCodes::StatusRank(b.status);
  if (rankA != rankB) return rankA < rankB;
  const int nameOrder = strcasecmp(a.friendlyName.c_str(), b.friendlyName.c_str());
  if (nameOrder != 0) return nameOrder < 0;
  // std::sort does not keep equal elements in their order, so the id decides between devices of
  // the same rank and name, such as "TV" and "tv".
  return a.serverId < b.serverId;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

// Leaves the object open so that the caller can add keys of its own, and must then call EndObject.
// Codes are written as numbers with their words beside them, as 1 with "present".
void DeviceListing::BeginJson(const DeviceRecord& device, JsonWriter* json) {
  json->BeginObject();
  json->Key("server_id");
  json->Integer(device.serverId);
  json->Key("uuid");
  json->String(device.uuid);
  json->Key("root_uuid");
  json->String(device.rootUuid);
  json->Key("status");
  json->Integer(device.status);
  json->Key("status_text");
  json->String(DeviceCodes::StatusText(device.status));
  json->Key("device_type");
  json->Integer(device.deviceType);
  json->Key("type_text");
  json->String(DeviceCodes::TypeText(device.deviceType));
  json->Key("friendly_name");
  json->String(device.friendlyName);
  json->Key("ip_address");
  json->String(device.ipAddress);
  json->Key("mac_address");
  json->String(device.macAddress);
  json->Key("description_uri");
  json->String(device.descriptionUri);
  json->Key("enable_collection");
  json->Integer(device.enableCollection);
  json->Key("connection_status");
  json->Integer(device.connectionStatus);
  json->Key("connection_meaning");
  json->String(DeviceCodes::ConnectionMeaning(device.connectionStatus));
  json->Key("source_count");
  json->Integer(device.sourceCount);
  json->Key("sink_count");
  json->Integer(device.sinkCount);
  json->Key("last_update");
  if (device.lastUpdate.empty()) {
    json->Null();
  } else {
    json->String(TimeText::IsoFromDatabase(device.lastUpdate));
  }
}

DeviceListing::DeviceListing(std::vector<DeviceRecord> records, const Filter& filter)
    : filtered_(filter.type.has_value() || filter.status.has_value()) {
  for (DeviceRecord& record : records) {
    // A NULL type or status differs from any value asked for, so such rows drop out when that
    // filter is set.
    if (filter.type && record.deviceType != filter.type) continue;
    if (filter.status && record.status != filter.status) continue;
    // Comes after the filters so that the count covers only devices they let through: with --type
    // server, two expired servers and one expired renderer give 2. Asking for a status switches
    // the hiding off, or --status expired would list nothing.
    if (!filter.all && !filter.status && record.status == StatusExpired) {
      ++hiddenExpired_;
      continue;
    }
    shown_.push_back(std::move(record));
  }
  std::sort(shown_.begin(), shown_.end(), ShownBefore);
}

void DeviceListing::PrintTable(std::ostream& out) const {
  if (shown_.empty()) {
    out << (filtered_ ? "no recorded device matches\n" : "no devices recorded\n");
  } else {
    TablePrinter table;
    for (const char* heading : {"STATUS", "TYPE", "NAME", "IP", "MAC", "CONNECTION"}) {
      table.AddColumn(heading);
    }
    table.AddColumn("SOURCE", TablePrinter::Right);
    table.AddColumn("SINK", TablePrinter::Right);
    table.AddColumn("UDN");
    for (const DeviceRecord& device : shown_) {
      // The nine cells follow the order in which the nine columns were added above.
      table.AddRow(
          {DeviceCodes::StatusText(device.status), DeviceCodes::TypeText(device.deviceType),
           OrDash(device.friendlyName), OrDash(device.ipAddress), OrDash(device.macAddress),
           DeviceCodes::ConnectionText(device.connectionStatus), std::to_string(device.sourceCount),
           std::to_string(device.sinkCount), device.uuid});
    }
    table.Print(out);
  }
  // Stands outside the branches so that an empty listing gets the note too.
  if (hiddenExpired_ > 0) {
    out << "(" << hiddenExpired_ << " expired device" << (hiddenExpired_ == 1 ? "" : "s")
        << " not shown: --all shows them)\n";
  }
}

void DeviceListing::PrintJson(std::ostream& out) const {
  JsonWriter json;
  json.BeginArray();
  for (const DeviceRecord& device : shown_) {
    BeginJson(device, &json);
    // Closes the object that BeginJson left open; without devices the output is an empty array.
    json.EndObject();
  }
  json.EndArray();
  out << json.text();
}
