// DeviceCodes: the words for the codes of server_tbl (status, device_type and
// connection_status) as the tool prints them.
#ifndef TEVDS_TOOLS_TEVDS_DEVICECODES_H_
#define TEVDS_TOOLS_TEVDS_DEVICECODES_H_

#include <optional>
#include <string>

class DeviceCodes {
 public:
  // "present" (1), "absent" (0), "expired" (2); "-" for NULL, "status N" otherwise.
  static std::string StatusText(std::optional<long long> status);
  // "server" (0), "renderer" (1); "-" for NULL, "type N" otherwise.
  static std::string TypeText(std::optional<long long> type);
  // What a connection_status means: "capabilities collected" for 0, the failure that
  // the collection code names otherwise; "not collected" for NULL and "unknown code"
  // for a number the library does not write.
  static std::string ConnectionMeaning(std::optional<long long> code);
  // The code and its meaning, as "0 capabilities collected" or "- not collected".
  static std::string ConnectionText(std::optional<long long> code);
  // The order in which listings show devices: present first, then absent, expired,
  // and rows of any other status last.
  static int StatusRank(std::optional<long long> status);
};

#endif  // TEVDS_TOOLS_TEVDS_DEVICECODES_H_
