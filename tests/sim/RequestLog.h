// RequestLog: the simulator's record of what it received, one line per HTTP request
// or M-SEARCH, written and flushed as it happens so that a test can read it while
// the simulator runs.
//
// A line is tab-separated fields:
//   http     <root UDN> <from address> <method> <path[?query]> [<Name: value>]...
//   msearch  <root UDN> <from address:port> M-SEARCH <ST> [<Name: value>]...
// where the trailing fields are the request's X-AV-* and User-Agent headers as
// received. In every
// field a backslash is written as \\, a tab as \t, CR as \r, LF as \n and any other
// control byte as \xNN.
#ifndef TEVDS_TESTS_SIM_REQUESTLOG_H_
#define TEVDS_TESTS_SIM_REQUESTLOG_H_

#include <cstdio>
#include <string>
#include <vector>

class RequestLog {
 public:
  RequestLog() = default;
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Creates or truncates `path`. Returns false with a message in `error` when it
  // cannot. Until Open succeeds, Write writes nothing.
  bool Open(const std::string& path, std::string* error);

  // Writes one line of `fields`, escaped as above, and flushes it.
  void Write(const std::vector<std::string>& fields);

  // The escaped form of one field.
  static std::string Escape(const std::string& field);

 private:
  FILE* file_ = nullptr;
};

#endif  // TEVDS_TESTS_SIM_REQUESTLOG_H_
