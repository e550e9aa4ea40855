// SimulatorLog: what a running tevds-devsim recorded in its request log: one Line
// per HTTP request or M-SEARCH it received, with the X-AV-* headers and the
// User-Agent of each.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_SIMULATORLOG_H_
#define TEVDS_TESTS_SUPPORT_PEERS_SIMULATORLOG_H_

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class SimulatorLog {
 public:
  struct Line {
    std::string kind;    // "http" or "msearch"
    std::string udn;     // the root device that received it
    std::string from;    // the sender's address (msearch: address:port)
    std::string method;  // GET, POST, ... or M-SEARCH
    std::string target;  // the path and query, or the ST of an M-SEARCH
    // X-AV-* and User-Agent as received.
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of header `name` (case-insensitive); `found` tells a missing header
    // from an empty one.
    std::string Header(const std::string& name, bool* found = nullptr) const;
  };
  using Predicate = std::function<bool(const Line&)>;

  // Every complete line of the log at `path` (none when it does not exist yet).
  static std::vector<Line> Read(const std::string& path);

  // Waits until a line for which `match` holds is in the log, for at most
  // `timeout`. True with the line in `found` (optional) when one came.
  static bool WaitFor(const std::string& path, const Predicate& match,
                      std::chrono::milliseconds timeout, Line* found = nullptr);

  // Parses one log line; false when it is malformed.
  static bool Parse(const std::string& text, Line* line);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_SIMULATORLOG_H_
