// DeviceListing: the recorded devices as the tool shows them, as an aligned table
// or as JSON.
//
// Devices are ordered present first, then absent, expired, and any other status;
// within a status by friendly name, then by server_id. Unless every device is asked
// for, expired devices are left out (the table says how many).
#ifndef TEVDS_TOOLS_TEVDS_DEVICELISTING_H_
#define TEVDS_TOOLS_TEVDS_DEVICELISTING_H_

#include <ostream>
#include <vector>

#include "tools/tevds/DeviceRecord.h"

class DeviceListing {
 public:
  // `all`: keep the expired devices too.
  DeviceListing(std::vector<DeviceRecord> records, bool all);

  // The table: STATUS TYPE NAME IP MAC CONNECTION SOURCE SINK UDN, one device a line.
  void PrintTable(std::ostream& out) const;
  // A JSON array of one object per device with every column the tool reads.
  void PrintJson(std::ostream& out) const;

  const std::vector<DeviceRecord>& shown() const { return shown_; }

 private:
  std::vector<DeviceRecord> shown_;
  size_t hiddenExpired_ = 0;
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICELISTING_H_
