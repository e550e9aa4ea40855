// DeviceListing: the recorded devices as the tool shows them, as an aligned table
// or as JSON.
//
// Devices are ordered present first, then absent, expired, and any other status;
// within a status by friendly name, then by server_id. Unless every device or the
// expired ones are asked for, expired devices are left out (the table says how
// many).
#ifndef TEVDS_TOOLS_TEVDS_DEVICELISTING_H_
#define TEVDS_TOOLS_TEVDS_DEVICELISTING_H_

#include <optional>
#include <ostream>
#include <vector>

#include "tools/tevds/DeviceRecord.h"

class JsonWriter;

class DeviceListing {
 public:
  // Which devices to show.
  struct Filter {
    bool all = false;                 // the expired devices too
    std::optional<long long> type;    // only this device_type
    std::optional<long long> status;  // only this status (2: the expired ones)
  };

  DeviceListing(std::vector<DeviceRecord> records, const Filter& filter);

  // The table: STATUS TYPE NAME IP MAC CONNECTION SOURCE SINK UDN, one device a line.
  void PrintTable(std::ostream& out) const;
  // A JSON array of one object per device with every column the tool reads.
  void PrintJson(std::ostream& out) const;

  const std::vector<DeviceRecord>& shown() const { return shown_; }

  // One device as a JSON object of every column the tool reads (last_update in ISO
  // 8601 with its offset), to be completed by the caller and closed with EndObject.
  static void BeginJson(const DeviceRecord& device, JsonWriter* json);

 private:
  std::vector<DeviceRecord> shown_;
  size_t hiddenExpired_ = 0;
  bool filtered_ = false;
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICELISTING_H_
