// PeerAnswer: what a device itself answers to GetProtocolInfo, asked with a plain
// HTTP request of the test's own (HttpProbe), not through the library or the
// control-point component: the reference for the capability rows the library stores.
// Usable only inside a namespace made by tests/netns/netns-run.
#ifndef TEVDS_TESTS_INTEGRATION_PEERANSWER_H_
#define TEVDS_TESTS_INTEGRATION_PEERANSWER_H_

#include <string>
#include <vector>

class PeerAnswer {
 public:
  // Fetches the description at `descriptionUrl`, finds its first ConnectionManager
  // service (any version) and posts GetProtocolInfo to its control URL. Throws
  // std::runtime_error when the device has no ConnectionManager, a request fails or
  // the answer is not HTTP 200 with both out-arguments.
  static PeerAnswer Ask(const std::string& descriptionUrl);

  // The texts of the out-arguments, UTF-8 and decoded.
  std::string source;
  std::string sink;

  // The capability rows the library should store for this answer, in insertion
  // order and in the form of CapabilityRows (tests/support/fixtures/ServerRows.h):
  // direction|capability_order|protocolInfo, every Sink entry (direction 0) before
  // every Source entry (direction 1). The lists are split at each comma, a final
  // empty entry dropped, which is how the library splits texts without quotation
  // marks or backslashes (those of the real peers).
  std::vector<std::string> ExpectedRows() const;
  // The number of entries of a list as ExpectedRows splits it.
  static size_t Entries(const std::string& list);

 private:
  static std::vector<std::string> Split(const std::string& list);
};

#endif  // TEVDS_TESTS_INTEGRATION_PEERANSWER_H_
