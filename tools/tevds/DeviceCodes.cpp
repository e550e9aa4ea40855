#include "tools/tevds/DeviceCodes.h"

#include "db/ServerTables.h"

namespace {

struct Meaning {
  long long code;
  const char* text;
};

// The collection codes the library stores in connection_status.
const Meaning kConnectionMeanings[] = {
    {CollectionSucceeded, "capabilities collected"},
    {CollectionUnreachable, "device not reachable"},
    {CollectionBadResponse, "answer not understood"},
    {CollectionHttp403, "HTTP 403 forbidden"},
    {CollectionHttp404, "HTTP 404 not found"},
    {CollectionHttp500, "HTTP 500 server error"},
    {CollectionHttp501, "HTTP 501 not implemented"},
    {CollectionHttp503, "HTTP 503 unavailable"},
    {CollectionFault701, "UPnP fault 701"},
    {CollectionFault710, "UPnP fault 710"},
    {CollectionNoServiceList, "no service list"},
    {CollectionNoServiceCount, "service count not read"},
    {CollectionNoConnectionManager, "no ConnectionManager service"},
    {CollectionHttpOther, "other HTTP error status"},
    {CollectionFaultOther, "other UPnP fault"},
    {CollectionCallFailed, "GetProtocolInfo failed"},
    {CollectionNoSource, "no Source list"},
    {CollectionNoSink, "no Sink list"},
    {CollectionNoErrorDetail, "error details missing"},
};

}  // namespace

std::string DeviceCodes::StatusText(std::optional<long long> status) {
  if (!status) return "-";
  switch (*status) {
    case StatusAbsent:
      return "absent";
    case StatusPresent:
      return "present";
    case StatusExpired:
      return "expired";
  }
  return "status " + std::to_string(*status);
}

std::string DeviceCodes::TypeText(std::optional<long long> type) {
  if (!type) return "-";
  switch (*type) {
    case DeviceTypeMediaServer:
      return "server";
    case DeviceTypeMediaRenderer:
      return "renderer";
  }
  return "type " + std::to_string(*type);
}

std::string DeviceCodes::ConnectionMeaning(std::optional<long long> code) {
  if (!code) return "not collected";
  for (const Meaning& meaning : kConnectionMeanings) {
    if (meaning.code == *code) return meaning.text;
  }
  return "unknown code";
}

std::string DeviceCodes::ConnectionText(std::optional<long long> code) {
  return (code ? std::to_string(*code) : std::string("-")) + " " + ConnectionMeaning(code);
}

int DeviceCodes::StatusRank(std::optional<long long> status) {
  if (!status) return 3;
  switch (*status) {
    case StatusPresent:
      return 0;
    case StatusAbsent:
      return 1;
    case StatusExpired:
      return 2;
  }
  return 3;
}
