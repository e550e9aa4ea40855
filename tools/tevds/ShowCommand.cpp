// ShowCommand: "tevds show UDN", everything recorded about one device: its row and
// its capabilities, as text or as JSON. Works on the database alone.
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "db/ServerTables.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/DeviceListing.h"
#include "tools/tevds/JsonWriter.h"
#include "tools/tevds/SettingsFile.h"
#include "tools/tevds/TablePrinter.h"
#include "tools/tevds/TimeText.h"

namespace {

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// An absent number becomes "-", while a stored 0 stays "0", so the two can be told apart in the
// table.
std::string NumberOrDash(const std::optional<long long>& number) {
  return number ? std::to_string(*number) : "-";
}

// Comparing an empty optional with a constant is false, so a missing direction falls through both
// tests and comes out as "direction -". A number that matches neither constant keeps its value in
// the text.
std::string DirectionText(const std::optional<long long>& direction) {
  if (direction == DirectionSource) return "Source";
  if (direction == DirectionSink) return "Sink";
  return "direction " + NumberOrDash(direction);
}

// The Source and Sink totals come from the device record, not from counting `capabilities`, so
// they are printed even when that list is empty.
void PrintText(const DeviceRecord& device,
               const std::vector<DeviceDatabase::Capability>& capabilities, std::ostream& out) {
  TablePrinter fields;
  fields.AddColumn("FIELD");
  fields.AddColumn("VALUE");
  // The coded fields pair the stored number with its text, so a missing status still begins with
  // "-"; connection_status gives its text alone.
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"uuid", device.uuid},
      {"friendly_name", OrDash(device.friendlyName)},
      {"status", NumberOrDash(device.status) + " " + DeviceCodes::StatusText(device.status)},
      {"device_type",
       NumberOrDash(device.deviceType) + " " + DeviceCodes::TypeText(device.deviceType)},
      {"ip_address", OrDash(device.ipAddress)},
      {"mac_address", OrDash(device.macAddress)},
      {"description_uri", OrDash(device.descriptionUri)},
      {"root_uuid", OrDash(device.rootUuid)},
      {"server_id", std::to_string(device.serverId)},
      {"enable_collection", NumberOrDash(device.enableCollection)},
      {"connection_status", DeviceCodes::ConnectionText(device.connectionStatus)},
      {"last_update", OrDash(TimeText::IsoFromDatabase(device.lastUpdate))},
  };
  for (const auto& row : rows) fields.AddRow({row.first, row.second});
  fields.Print(out);
  out << "\n" << device.sourceCount << " Source and " << device.sinkCount << " Sink capabilities\n";
  // With no capabilities the output ends at the totals, which avoids a second table made of
  // headings alone.
  if (capabilities.empty()) return;
  TablePrinter table;
  table.AddColumn("DIRECTION");
  table.AddColumn("ORDER", TablePrinter::Right);
  table.AddColumn("PROTOCOLINFO");
  for (const DeviceDatabase::Capability& capability : capabilities) {
    table.AddRow({DirectionText(capability.direction), NumberOrDash(capability.order),
                  capability.protocolInfo});
  }
  out << "\n";
  table.Print(out);
}

// BeginJson leaves the device's object open, so the capabilities become one more key in it and the
// last EndObject closes it. An empty list still yields the key with an empty array, unlike the
// text form, which leaves its table out.
void PrintJson(const DeviceRecord& device,
               const std::vector<DeviceDatabase::Capability>& capabilities, std::ostream& out) {
  JsonWriter json;
  DeviceListing::BeginJson(device, &json);
  json.Key("capabilities");
  json.BeginArray();
  for (const DeviceDatabase::Capability& capability : capabilities) {
    json.BeginObject();
    json.Key("direction");
    json.Integer(capability.direction);
    json.Key("direction_text");
    json.String(DirectionText(capability.direction));
    json.Key("capability_order");
    json.Integer(capability.order);
    json.Key("protocolInfo");
    json.String(capability.protocolInfo);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  out << json.text();
}

}  // namespace

// Both database reads finish before anything is printed, so a failure in either leaves standard
// output empty.
int RunShow(const ArgumentParser& arguments) {
  const std::string udn = arguments.Positional(0);
  const SettingsFile settings(arguments.Value("settings"));
  const std::unique_ptr<DeviceDatabase> database =
      DeviceDatabase::Open(settings.DatabasePath(arguments.Value("db")));
  const std::optional<DeviceRecord> device = database->FindDevice(udn);
  // An unknown UDN is an error rather than an empty result; the exception travels up to Tool::Run,
  // which prints its text and returns its code.
  if (!device) {
    throw CommandError(ExitFailure, "no device " + udn + " is recorded in " + database->path() +
                                        " ('tevds list' shows the recorded devices)");
  }
  const std::vector<DeviceDatabase::Capability> capabilities =
      database->ReadCapabilities(device->serverId);
  if (arguments.Has("json")) {
    PrintJson(*device, capabilities, std::cout);
  } else {
    PrintText(*device, capabilities, std::cout);
  }
  return ExitOk;
}
