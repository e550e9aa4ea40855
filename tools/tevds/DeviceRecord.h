// DeviceRecord: one row of server_tbl as the tool shows it, with the number of the
// device's capability rows in each direction.
#ifndef TEVDS_TOOLS_TEVDS_DEVICERECORD_H_
#define TEVDS_TOOLS_TEVDS_DEVICERECORD_H_

#include <optional>
#include <string>

struct DeviceRecord {
  long long serverId = 0;
  std::string uuid;
  std::string friendlyName;
  std::string descriptionUri;
  std::optional<long long> deviceType;  // 0 media server, 1 media renderer
  std::string ipAddress;
  std::string macAddress;
  std::string rootUuid;
  std::optional<long long> enableCollection;
  std::optional<long long> connectionStatus;  // 0 collected, else the collection code
  std::optional<long long> status;            // 1 present, 0 absent, 2 expired
  std::string lastUpdate;
  long long sourceCount = 0;  // capability rows of direction 1
  long long sinkCount = 0;    // capability rows of direction 0
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICERECORD_H_
