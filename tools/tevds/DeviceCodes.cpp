/*
 * Turns the numeric codes of a device row into words through three constant tables of code and
 * text pairs. Find does the lookup in each of them, and the public functions differ in what they
 * give for NULL and for a number the table lacks. The status table has a second use: the position
 * of an entry is also its sort rank, so moving one changes the order of the listings.
 */
#include "tools/tevds/DeviceCodes.h"

#include <stddef.h>

#include <iterator>

#include "db/ServerTables.h"

namespace {

struct Meaning {
  long long code;
  const char* text;
};

// The statuses in the order the listings show them.
const Meaning StatusWords[] = {
    {StatusPresent, "present"},
    {StatusAbsent, "absent"},
    {StatusExpired, "expired"},
};

const Meaning TypeWords[] = {
    {DeviceTypeMediaServer, "server"},
    {DeviceTypeMediaRenderer, "renderer"},
};

// The collection codes the library stores in connection_status.
const Meaning ConnectionMeanings[] = {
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

// The entry of `code` in `meanings`; null when it has none.
template <size_t N>
const Meaning* Find(const Meaning (&meanings)[N], long long code) {
  for (const Meaning& meaning : meanings) {
    // Points into the table itself, not at a copy, which lets StatusRank work out the position by
    // subtraction.
    if (meaning.code == code) return &meaning;
  }
  return nullptr;
}

// The word for `code`, "-" for NULL, `other` and the number when it has none.
template <size_t N>
std::string Word(const Meaning (&words)[N], std::optional<long long> code, const char* other) {
  if (!code) return "-";
  const Meaning* found = Find(words, *code);
  // A number without a word stays visible: status 7 gives "status 7", as `other` brings its own
  // space at the end.
  return found != nullptr ? found->text : other + std::to_string(*code);
}

}  // namespace

std::string DeviceCodes::StatusText(std::optional<long long> status) {
  return Word(StatusWords, status, "status ");
}

std::string DeviceCodes::TypeText(std::optional<long long> type) {
  return Word(TypeWords, type, "type ");
}

std::string DeviceCodes::ConnectionMeaning(std::optional<long long> code) {
  // NULL is caught before the lookup because it must not be mixed up with code 0, which means
  // success.
  if (!code) return "not collected";
  const Meaning* found = Find(ConnectionMeanings, *code);
  return found != nullptr ? found->text : "unknown code";
}

std::string DeviceCodes::ConnectionText(std::optional<long long> code) {
  return (code ? std::to_string(*code) : std::string("-")) + " " + ConnectionMeaning(code);
}

int DeviceCodes::StatusRank(std::optional<long long> status) {
  const Meaning* found = status ? Find(StatusWords, *status) : nullptr;
  // NULL and unknown numbers both get the table's size, 3, one past the ranks 0 to 2 of present,
  // absent and expired, so they sort last.
  const int unknown = static_cast<int>(std::size(StatusWords));
  return found != nullptr ? static_cast<int>(found - StatusWords) : unknown;
}
