// ScriptedHttpServer: an HTTP server for the control-point tests that answers each
// path with a reply the test scripted, byte for byte, and records every request.
//
//   ScriptedHttpServer server;                          // 127.0.0.1, a free port
//   server.Set("/description.xml", ScriptedHttpServer::Ok("text/xml", xml));
//   server.Set("/control", ScriptedHttpServer::Status(404, "<html/>"));
//   ... FetchDevice(server.Url("/description.xml")) ...
//   server.Requests()[0].Header("X-AV-Client-Info")
//
// A reply can wait before it is sent (delayMs, cut short when the server goes), can
// stop after its first cutAfter bytes, or can go on without end (Stream: a chunk
// again and again, until the client hangs up or the server goes); the connection is
// closed after each reply.
// Unscripted paths get 404. Every connection is served on a thread of its own.
//
// Only for use inside the tests' private network namespace (it listens on a local
// address only).
#ifndef TEVDS_TESTS_CONTROLPOINT_SCRIPTEDHTTPSERVER_H_
#define TEVDS_TESTS_CONTROLPOINT_SCRIPTEDHTTPSERVER_H_

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ScriptedHttpServer {
 public:
  struct Reply {
    std::string raw;  // the whole response: status line, headers, body
    int delayMs = 0;
    size_t cutAfter = std::string::npos;
    std::string repeat;  // sent after raw again and again, repeatEveryMs apart
    int repeatEveryMs = 0;
  };
  struct Request {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the header `name` (case-insensitive); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
  };

  // A 200 response with `body`.
  static Reply Ok(const std::string& contentType, const std::string& body);
  // A response with `status` and an HTML `body`.
  static Reply Status(int status, const std::string& body);
  // The bytes `raw` as they stand, the connection closed after `cutAfter` of them
  // (all by default; 0 hangs up without a byte).
  static Reply Raw(const std::string& raw, size_t cutAfter = std::string::npos);
  // A 200 response whose body never ends: `chunk` every `everyMs` milliseconds
  // (0: as fast as the client reads), in chunked encoding.
  static Reply Stream(const std::string& chunk, int everyMs);

  // Listens on `address` and a free port. Throws std::runtime_error on failure.
  explicit ScriptedHttpServer(const std::string& address = "127.0.0.1");
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // "http://address:port" + path.
  std::string Url(const std::string& path) const;
  void Set(const std::string& path, Reply reply);
  // The requests received so far, in order of arrival.
  std::vector<Request> Requests() const;
  // The requests for `path`.
  std::vector<Request> RequestsFor(const std::string& path) const;
  // Waits until `count` requests for `path` have arrived, at most `timeout`.
  bool WaitForRequests(const std::string& path, size_t count, int timeoutMs) const;
  // The most requests in hand at one time so far: received, their reply not yet
  // begun (a client can have no more requests in hand than connections open).
  size_t MostRequestsAtOnce() const;

 private:
  void Accept();
  void Serve(int connection);
  bool ReadRequest(int connection, Request* request);
  void SendReply(int connection, const Reply& reply);
  // Waits `ms`; false when the server is going.
  bool Pause(int ms);

  std::string address_;
  int port_ = 0;
  int listener_ = -1;
  int wakeup_[2] = {-1, -1};
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  mutable std::condition_variable received_;
  bool stopping_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<Request> requests_;
  std::vector<int> connections_;
  size_t requestsInHand_ = 0;
  size_t mostRequests_ = 0;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_SCRIPTEDHTTPSERVER_H_
