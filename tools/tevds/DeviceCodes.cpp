#include "tools/tevds/DeviceCodes.h"

namespace {

struct Meaning {
  long long code;
  const char* text;
};

// The collection codes the library stores in connection_status.
const Meaning kConnectionMeanings[] = {
    {0, "capabilities collected"},
    {1, "device not reachable"},
    {2, "answer not understood"},
    {3, "HTTP 403 forbidden"},
    {4, "HTTP 404 not found"},
    {5, "HTTP 500 server error"},
    {6, "HTTP 501 not implemented"},
    {7, "HTTP 503 unavailable"},
    {8, "UPnP fault 701"},
    {9, "UPnP fault 710"},
    {90, "no service list"},
    {91, "service count not read"},
    {92, "no ConnectionManager service"},
    {93, "other HTTP error status"},
    {94, "other UPnP fault"},
    {95, "GetProtocolInfo failed"},
    {96, "no Source list"},
    {97, "no Sink list"},
    {99, "error details missing"},
};

}  // namespace

std::string DeviceCodes::StatusText(std::optional<long long> status) {
  if (!status) return "-";
  switch (*status) {
    case 0:
      return "absent";
    case 1:
      return "present";
    case 2:
      return "expired";
  }
  return "status " + std::to_string(*status);
}

std::string DeviceCodes::TypeText(std::optional<long long> type) {
  if (!type) return "-";
  switch (*type) {
    case 0:
      return "server";
    case 1:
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
    case 1:
      return 0;
    case 0:
      return 1;
    case 2:
      return 2;
  }
  return 3;
}
