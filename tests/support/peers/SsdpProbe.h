// SsdpProbe: plain-socket SSDP for tests that check peers and the simulator without
// the library. It sends M-SEARCH requests from one local IPv4 address (on that
// address's interface) and collects the unicast answers, and it listens on the SSDP
// multicast group on the same interface for NOTIFY messages (alive, byebye) and for
// the M-SEARCHes of other senders.
//
// Not thread-safe; messages are only received inside the Wait calls.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_SSDPPROBE_H_
#define TEVDS_TESTS_SUPPORT_PEERS_SSDPPROBE_H_

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct SsdpMessage {
  std::string from;       // address:port of the sender
  std::string startLine;  // "HTTP/1.1 200 OK", "NOTIFY * HTTP/1.1", ...
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header named `name` (case-insensitive); empty if none.
  std::string Header(const std::string& name) const;
};

class SsdpProbe {
 public:
  using Predicate = std::function<bool(const std::vector<SsdpMessage>&)>;

  // Binds to `localAddress` (any port) and joins 239.255.255.250 on its interface.
  // Throws std::runtime_error when a socket cannot be set up.
  explicit SsdpProbe(const std::string& localAddress);
  ~SsdpProbe();
  SsdpProbe(const SsdpProbe&) = delete;
  SsdpProbe& operator=(const SsdpProbe&) = delete;

  // Sends one M-SEARCH for `target` with MX `mx` and the extra `headers`.
  void Search(const std::string& target, int mx,
              const std::vector<std::pair<std::string, std::string>>& headers = {});

  // Receives until `done` holds for the answers to searches (or, for WaitForNotify,
  // the NOTIFY messages) received so far, or `timeout` passes. Returns whether
  // `done` held.
  bool WaitForResponses(const Predicate& done, std::chrono::milliseconds timeout);
  bool WaitForNotify(const Predicate& done, std::chrono::milliseconds timeout);
  // The same for the M-SEARCHes heard on the group, this probe's own left out.
  bool WaitForSearches(const Predicate& done, std::chrono::milliseconds timeout);

  const std::vector<SsdpMessage>& Responses() const { return responses_; }
  const std::vector<SsdpMessage>& Notifies() const { return notifies_; }
  const std::vector<SsdpMessage>& Searches() const { return searches_; }

  // A predicate: some message has header `name` equal to `value`, and, when
  // `nts` is given, NTS equal to it.
  static Predicate Has(const std::string& name, const std::string& value,
                       const std::string& nts = "");

 private:
  bool Pump(const Predicate& done, const std::vector<SsdpMessage>& watched,
            std::chrono::milliseconds timeout);
  void Receive(int fd);

  int searchFd_ = -1;
  int groupFd_ = -1;
  std::vector<SsdpMessage> responses_;
  std::vector<SsdpMessage> notifies_;
  std::vector<SsdpMessage> searches_;
  std::string ownAddress_;  // address:port of searchFd_
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_SSDPPROBE_H_
