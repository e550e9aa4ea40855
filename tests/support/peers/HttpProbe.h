// HttpProbe: a minimal HTTP/1.1 client over a plain socket, for tests that check
// peers and the simulator without the library: one request per connection
// (Connection: close), IPv4 literal hosts only, the whole answer read into memory.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_HTTPPROBE_H_
#define TEVDS_TESTS_SUPPORT_PEERS_HTTPPROBE_H_

#include <chrono>
#include <string>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // as received
  std::string body;     // de-chunked

  // The value of the first header named `name` (case-insensitive); empty if none.
  std::string Header(const std::string& name) const;
};

class HttpProbe {
 public:
  // Sends `method` `url` with `headers` (Host, Connection and, with a body,
  // Content-Length are added) and reads the answer within `timeout`. Returns false
  // with a message in `error` when the URL is not http://A.B.C.D[:port]/..., the
  // connection fails or times out, or the answer is not HTTP.
  static bool Send(const std::string& method, const std::string& url, const HttpHeaders& headers,
                   const std::string& body, std::chrono::milliseconds timeout,
                   HttpResponse* response, std::string* error);

  // GET `url`; throws std::runtime_error when Send fails.
  static HttpResponse Get(const std::string& url, const HttpHeaders& headers = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // POSTs a SOAP GetProtocolInfo request for service `serviceType` to `controlUrl`;
  // throws std::runtime_error when Send fails.
  static HttpResponse GetProtocolInfo(const std::string& controlUrl, const std::string& serviceType,
                                      const HttpHeaders& headers = {},
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Repeats GET `url` until any HTTP answer comes or `timeout` passes. True when
  // one came.
  static bool WaitUntilAnswering(const std::string& url, std::chrono::milliseconds timeout);

  // Resolves `reference` (an absolute URL or an absolute path) against `base`.
  static std::string Resolve(const std::string& base, const std::string& reference);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_HTTPPROBE_H_
