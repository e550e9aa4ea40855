/*
 * Asks a device directly for its protocol lists and turns them into rows to compare with the
 * database. Ask goes from the description to the service entry and on to its control URL, throwing
 * when a step fails, so the lists it returns were both present in the answer, though either may be
 * empty. ExpectedRows and Entries share Split, so rows and counts follow one comma rule.
 */
#include "tests/integration/PeerAnswer.h"

#include <stdexcept>

#include "tests/support/peers/HttpProbe.h"
#include "tests/support/peers/XmlText.h"

namespace {

const char kConnectionManagerPrefix[] = "urn:schemas-upnp-org:service:ConnectionManager:";

}  // namespace

PeerAnswer PeerAnswer::Ask(const std::string& descriptionUrl) {
  const HttpResponse description = HttpProbe::Get(descriptionUrl);
  if (description.status != 200) {
    throw std::runtime_error("description " + descriptionUrl + ": HTTP " +
                             std::to_string(description.status));
  }
  std::string serviceType;
  std::string controlUrl;
  for (const std::string& service : XmlText::Elements(description.body, "service")) {
    const std::string type = XmlText::Text(service, "serviceType");
    // The length leaves out the terminating NUL, and the prefix stops before the version, so types
    // ending in 1 and 2 both match.
    if (type.compare(0, sizeof(kConnectionManagerPrefix) - 1, kConnectionManagerPrefix) == 0) {
      serviceType = type;
      controlUrl = XmlText::Text(service, "controlURL");
      break;
    }
  }
  if (serviceType.empty()) {
    throw std::runtime_error(descriptionUrl + " lists no ConnectionManager service");
  }
  const std::string base = XmlText::Text(description.body, "URLBase");
  // The control URL is resolved against URLBase if the description gives one, else against the
  // description's own URL.
  const HttpResponse answer = HttpProbe::GetProtocolInfo(
      HttpProbe::Resolve(base.empty() ? descriptionUrl : base, controlUrl), serviceType);
  PeerAnswer peer;
  // These flags tell an empty list, which is accepted, from a missing element, which throws.
  bool hasSource = false;
  bool hasSink = false;
  peer.source = XmlText::Text(answer.body, "Source", &hasSource);
  peer.sink = XmlText::Text(answer.body, "Sink", &hasSink);
  if (answer.status != 200 || !hasSource || !hasSink) {
    throw std::runtime_error("GetProtocolInfo of " + descriptionUrl + ": HTTP " +
                             std::to_string(answer.status) + "\n" + answer.body);
  }
  return peer;
}

std::vector<std::string> PeerAnswer::ExpectedRows() const {
  std::vector<std::string> rows;
  const std::vector<std::string> sinks = Split(sink);
  // The order restarts at 0 for each direction: sink "a,b" and source "c" give 0|0|a, 0|1|b,
  // 1|0|c.
  for (size_t i = 0; i < sinks.size(); ++i)
    rows.push_back("0|" + std::to_string(i) + "|" + sinks[i]);
  const std::vector<std::string> sources = Split(source);
  for (size_t i = 0; i < sources.size(); ++i) {
    rows.push_back("1|" + std::to_string(i) + "|" + sources[i]);
  }
  return rows;
}

size_t PeerAnswer::Entries(const std::string& list) { return Split(list).size(); }

std::vector<std::string> PeerAnswer::Split(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    entries.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The loop pushes at least one entry, so back() is valid. An empty list gives none, "a," gives
  // one, and "a,,b" keeps its empty middle entry.
  if (entries.back().empty()) entries.pop_back();
  return entries;
}
