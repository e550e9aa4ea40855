/*
 * Sends one HTTP request over a non-blocking IPv4 socket and parses the whole answer once the peer
 * has closed the connection. Send checks the URL, builds the request text, then runs Connection's
 * Open, WriteAll and ReadAll in that order under one shared deadline, and hands the bytes to
 * ParseResponse. Failures travel as false plus a message; Get and GetProtocolInfo turn them into
 * exceptions, while WaitUntilAnswering retries on them. No state outlives a call, since each Send
 * has its own Connection.
 */
#include "tests/support/peers/HttpProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Url {
  std::string host;
  int port = 80;
  std::string target;  // path and query
};

bool ParseUrl(const std::string& url, Url* parsed) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  size_t slash = url.find('/', scheme.size());
  // Without a slash the count wraps to a huge number, which substr clamps to the rest of the
  // string.
  std::string authority = url.substr(scheme.size(), slash - scheme.size());
  parsed->target = slash == std::string::npos ? "/" : url.substr(slash);
  size_t colon = authority.rfind(':');
  parsed->host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    std::string port = authority.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
    parsed->port = std::stoi(port);
  }
  in_addr ignored;
  // The address is parsed just to validate it: a name such as "localhost" is refused here, so Open
  // can convert the host without checking again.
  return inet_pton(AF_INET, parsed->host.c_str(), &ignored) == 1;
}

// The milliseconds left, rounded down and held at 0 once the deadline has passed. It must not go
// negative, because poll takes a negative timeout as "wait for ever".
int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A connected socket, closed when it goes.
class Connection {
 public:
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }

  // Starts the connection without blocking, so that the deadline and not the kernel's own connect
  // timeout limits the wait.
  bool Open(const Url& url, Clock::time_point deadline, std::string* error) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return Fail("socket", error);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(url.port));
    inet_pton(AF_INET, url.host.c_str(), &address.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
      return Fail("connect", error);
    }
    // The socket turns writable when the attempt ends, whether it worked or not; SO_ERROR then
    // tells which.
    if (!WaitFor(POLLOUT, deadline, error)) return false;
    int result = 0;
    socklen_t length = sizeof result;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &length);
    if (result != 0) {
      // Fail takes its text from errno, but SO_ERROR delivers the code in a variable, so it is
      // copied over first.
      errno = result;
      return Fail("connect", error);
    }
    return true;
  }

  // send may accept just a part of the data, so the loop goes on from `done` and polls when the
  // socket buffer is full. MSG_NOSIGNAL makes a peer that has closed show up as an EPIPE error
  // instead of a SIGPIPE that would end the test process.
  bool WriteAll(const std::string& data, Clock::time_point deadline, std::string* error) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t sent = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (sent > 0) {
        done += static_cast<size_t>(sent);
      } else if (errno == EAGAIN || errno == EINTR) {
        if (!WaitFor(POLLOUT, deadline, error)) return false;
      } else {
        return Fail("send", error);
      }
    }
    return true;
  }

  // Reads until the peer closes, which is the sole sign of the end: Content-Length is not
  // consulted. This depends on the "Connection: close" that Send puts in the request; a peer that
  // keeps the connection open leads to a timeout.
  bool ReadAll(std::string* data, Clock::time_point deadline, std::string* error) {
    char chunk[8192];
    while (true) {
      ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        data->append(chunk, static_cast<size_t>(got));
      } else if (got == 0) {
        return true;
      } else if (errno == EAGAIN || errno == EINTR) {
        if (!WaitFor(POLLIN, deadline, error)) return false;
      } else {
        return Fail("recv", error);
      }
    }
  }

 private:
  // Waits for `events` or fails at the deadline. The time left is worked out anew in each round,
  // so signals that interrupt poll cannot stretch the wait. True can also mean an error or a
  // hang-up on the socket; the send, recv or SO_ERROR check that follows finds out.
  bool WaitFor(short events, Clock::time_point deadline, std::string* error) {
    while (true) {
      int left = Remaining(deadline);
      if (left == 0) {
        *error = "timed out";
        return false;
      }
      struct pollfd wait = {fd_, events, 0};
      int ready = poll(&wait, 1, left);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return Fail("poll", error);
    }
  }

  // Returns false so that callers can write "return Fail(...)". Call it right after the failing
  // call, before anything else can change errno.
  static bool Fail(const char* what, std::string* error) {
    *error = std::string(what) + ": " + strerror(errno);
    return false;
  }

  int fd_ = -1;
};

// Joins the chunks of a body. For "4\r\nWiki\r\n0\r\n\r\n" the size line ends at 1, the data
// starts at 3, four bytes are appended and `at` moves to 9, where the size 0 ends the loop.
// Trailers after that last chunk are ignored. False means a missing size or truncated data; chunks
// decoded before that stay in *body.
bool Dechunk(const std::string& chunked, std::string* body) {
  size_t at = 0;
  while (true) {
    size_t lineEnd = chunked.find("\r\n", at);
    if (lineEnd == std::string::npos) return false;
    char* end = nullptr;
    std::string sizeText = chunked.substr(at, lineEnd - at);
    // Sizes are hexadecimal, and strtoul stops at the first other character, so an extension after
    // ";" is skipped.
    size_t size = std::strtoul(sizeText.c_str(), &end, 16);
    if (end == sizeText.c_str()) return false;
    at = lineEnd + 2;
    if (size == 0) return true;
    if (at + size > chunked.size()) return false;
    body->append(chunked, at, size);
    at += size + 2;
  }
}

// Splits the answer at the first blank line into head and body. The status is the number after the
// first space: "HTTP/1.1 404 Not Found" gives 404.
bool ParseResponse(const std::string& raw, HttpResponse* response, std::string* error) {
  size_t headEnd = raw.find("\r\n\r\n");
  if (raw.compare(0, 5, "HTTP/") != 0 || headEnd == std::string::npos) {
    *error = "not an HTTP answer: " + raw.substr(0, 80);
    return false;
  }
  size_t space = raw.find(' ');
  response->status = std::atoi(raw.c_str() + space + 1);
  size_t at = raw.find("\r\n") + 2;
  // The line break that ends the last header is the first half of the blank line, so that header's
  // `end` equals headEnd and the next `at` lies past it. With no headers, `at` starts beyond
  // headEnd and the loop does not run.
  while (at < headEnd) {
    size_t end = raw.find("\r\n", at);
    std::string line = raw.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // Blanks before the value are dropped, those after it are kept. Lines without a colon are
      // skipped.
      size_t value = line.find_first_not_of(" \t", colon + 1);
      response->headers.emplace_back(line.substr(0, colon),
                                     value == std::string::npos ? "" : line.substr(value));
    }
    at = end + 2;
  }
  std::string rest = raw.substr(headEnd + 4);
  if (strcasecmp(response->Header("Transfer-Encoding").c_str(), "chunked") == 0) {
    if (!Dechunk(rest, &response->body)) {
      *error = "malformed chunked body";
      return false;
    }
  } else {
    response->body = rest;
  }
  return true;
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

bool HttpProbe::Send(const std::string& method, const std::string& url, const HttpHeaders& headers,
                     const std::string& body, std::chrono::milliseconds timeout,
                     HttpResponse* response, std::string* error) {
  Url parsed;
  if (!ParseUrl(url, &parsed)) {
    *error = "unsupported URL: " + url;
    return false;
  }
  std::string request = method + " " + parsed.target + " HTTP/1.1\r\nHost: " + parsed.host + ":" +
                        std::to_string(parsed.port) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // A POST with an empty body still announces "Content-Length: 0", so that the server does not
  // wait for a body or refuse the request.
  if (!body.empty() || method == "POST")
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;

  // One deadline covers connecting, writing and reading together; the timeout is not granted to
  // each step anew.
  Clock::time_point deadline = Clock::now() + timeout;
  Connection connection;
  std::string raw;
  *response = HttpResponse();
  return connection.Open(parsed, deadline, error) &&
         connection.WriteAll(request, deadline, error) &&
         connection.ReadAll(&raw, deadline, error) && ParseResponse(raw, response, error);
}

HttpResponse HttpProbe::Get(const std::string& url, const HttpHeaders& headers,
                            std::chrono::milliseconds timeout) {
  HttpResponse response;
  std::string error;
  if (!Send("GET", url, headers, "", timeout, &response, &error))
    throw std::runtime_error("GET " + url + ": " + error);
  return response;
}

HttpResponse HttpProbe::GetProtocolInfo(const std::string& controlUrl,
                                        const std::string& serviceType, const HttpHeaders& headers,
                                        std::chrono::milliseconds timeout) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
      "<u:GetProtocolInfo xmlns:u=\"" +
      serviceType + "\"></u:GetProtocolInfo></s:Body></s:Envelope>";
  HttpHeaders all = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                     {"SOAPAction", "\"" + serviceType + "#GetProtocolInfo\""}};
  // The caller's headers are appended, not merged: one that repeats Content-Type or SOAPAction is
  // sent as a second header.
  all.insert(all.end(), headers.begin(), headers.end());
  HttpResponse response;
  std::string error;
  if (!Send("POST", controlUrl, all, body, timeout, &response, &error))
    throw std::runtime_error("POST " + controlUrl + ": " + error);
  return response;
}

bool HttpProbe::WaitUntilAnswering(const std::string& url, std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (true) {
    HttpResponse response;
    std::string error;
    // An attempt gets at most 2 seconds, so a peer that accepts the connection but stays silent
    // cannot use up the whole timeout. With 5000 ms and such a peer, the attempts last about 2000,
    // 2000 and 960 ms, with 20 ms pauses between them.
    auto attempt = std::chrono::milliseconds(std::min(Remaining(deadline), 2000));
    // The status is not looked at: a 404 or 500 counts as answering too.
    if (attempt.count() > 0 && Send("GET", url, {}, "", attempt, &response, &error)) return true;
    if (Remaining(deadline) == 0) return false;
    // The peer is still starting (connection refused): try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string HttpProbe::Resolve(const std::string& base, const std::string& reference) {
  if (reference.compare(0, 7, "http://") == 0) return reference;
  size_t authorityEnd = base.find('/', 7);
  std::string root = base.substr(0, authorityEnd);
  if (!reference.empty() && reference[0] == '/') return root + reference;
  size_t lastSlash = base.rfind('/');
  std::string folder =
      lastSlash == std::string::npos || lastSlash < 7 ? root + "/" : base.substr(0, lastSlash + 1);
  return folder + reference;
}
