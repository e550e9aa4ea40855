/*
 * A small HTTP server for tests that answers each path with a reply set beforehand, including
 * delayed, truncated or endless ones. One thread accepts connections and gives each its own
 * worker, which reads a single request, records it, looks up the reply for its path, sends it and
 * closes. The lock guards the replies, the recorded requests, the counters, the open connections
 * and the stopping flag, which tests and workers share. Destruction sets that flag, wakes whatever
 * is blocked and joins the threads before closing the listener and the pipe.
 */
#include "tests/controlpoint/ScriptedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace {

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// Content-Length is taken from the body, so the text is always consistent; a reply with a wrong
// length or broken headers has to be built with Raw.
std::string Response(int status, const std::string& contentType, const std::string& body) {
  std::ostringstream text;
  text << "HTTP/1.1 " << status << " " << ReasonPhrase(status) << "\r\n"
       << "Content-Type: " << contentType << "\r\n"
       << "Content-Length: " << body.size() << "\r\n"
       << "Connection: close\r\n\r\n"
       << body;
  return text.str();
}

// False when the client went.
bool SendAll(int connection, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would by
    // default end the whole test process. A send may take only part of the data, hence the loop.
    ssize_t sent = send(connection, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// The size line is hexadecimal, as chunked encoding requires: 26 bytes of data are announced as
// 1a. Empty data would give the chunk of size 0 that ends a body.
std::string Chunk(const std::string& data) {
  std::ostringstream text;
  text << std::hex << data.size() << "\r\n" << data << "\r\n";
  return text.str();
}

}  // namespace

std::string ScriptedHttpServer::Request::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

bool ScriptedHttpServer::Request::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&name](const auto& header) {
    return strcasecmp(header.first.c_str(), name.c_str()) == 0;
  });
}

ScriptedHttpServer::Reply ScriptedHttpServer::Ok(const std::string& contentType,
                                                 const std::string& body) {
  Reply reply;
  reply.raw = Response(200, contentType, body);
  return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::Status(int status, const std::string& body) {
  Reply reply;
  reply.raw = Response(status, "text/html", body);
  return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::Raw(const std::string& raw, size_t cutAfter) {
  Reply reply;
  reply.raw = raw;
  reply.cutAfter = cutAfter;
  return reply;
}

// The raw part holds only the headers; the body is one chunk sent over and over. No closing chunk
// follows, so the client never sees a complete body, and the stream ends when the client goes or
// the server stops.
ScriptedHttpServer::Reply ScriptedHttpServer::Stream(const std::string& chunk, int everyMs) {
  Reply reply;
  reply.raw =
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n";
  reply.repeat = Chunk(chunk);
  reply.repeatEveryMs = everyMs;
  return reply;
}

ScriptedHttpServer::ScriptedHttpServer(const std::string& address) : address_(address) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || pipe(wakeup_) != 0) throw std::runtime_error("cannot create a socket");
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = 0;
  if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 ||
      listen(listener_, 16) != 0) {
    throw std::runtime_error("cannot listen on " + address);
  }
  // Binding to port 0 lets the kernel choose a free port, so servers can run side by side;
  // getsockname reads back which one it was, for Url.
  socklen_t size = sizeof(where);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
  port_ = ntohs(where.sin_port);
  acceptor_ = std::thread(&ScriptedHttpServer::Accept, this);
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    // Shutting down, not closing, wakes a worker blocked in recv or send while the descriptor
    // stays its own to close.
    for (int connection : connections_) shutdown(connection, SHUT_RDWR);
  }
  stopped_.notify_all();
  char stop = 0;
  ssize_t woken = write(wakeup_[1], &stop, 1);
  (void)woken;
  // The acceptor goes first because it adds to the workers; once it has ended, the list can be
  // walked without the lock. Holding the lock here would deadlock, as workers need it to finish.
  acceptor_.join();
  for (std::thread& worker : workers_) worker.join();
  close(listener_);
  close(wakeup_[0]);
  close(wakeup_[1]);
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void ScriptedHttpServer::Set(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> hold(lock_);
  replies_[path] = std::move(reply);
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::RequestsFor(
    const std::string& path) const {
  std::vector<Request> matching;
  // Requests takes the lock itself and returns a copy, so the lock must not be held here.
  for (const Request& request : Requests()) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

bool ScriptedHttpServer::WaitForRequests(const std::string& path, size_t count,
                                         int timeoutMs) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The count covers all requests since the server started, not since this call, so one that has
  // already arrived satisfies it at once. The predicate runs with the lock held and therefore
  // reads the list directly.
  return received_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const Request& r) { return r.path == path; })) >=
           count;
  });
}

size_t ScriptedHttpServer::MostRequestsAtOnce() const {
  std::lock_guard<std::mutex> hold(lock_);
  return mostRequests_;
}

void ScriptedHttpServer::Accept() {
  for (;;) {
    pollfd waits[2] = {{listener_, POLLIN, 0}, {wakeup_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) continue;
    // The byte the destructor writes to the pipe ends the wait, which has no time-out of its own.
    if (waits[1].revents != 0) return;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard<std::mutex> hold(lock_);
    // A connection accepted after the destructor went through the open ones would never be shut
    // down, and its worker could block the join, so it is closed here instead.
    if (stopping_) {
      close(connection);
      return;
    }
    connections_.push_back(connection);
    workers_.emplace_back(&ScriptedHttpServer::Serve, this, connection);
  }
}

void ScriptedHttpServer::Serve(int connection) {
  Request request;
  if (ReadRequest(connection, &request)) {
    Reply reply = Status(404, "<html><body>not scripted</body></html>");
    {
      std::lock_guard<std::mutex> hold(lock_);
      requests_.push_back(request);
      // A request counts as in hand from here until its reply's delay is over, so two delayed
      // requests that overlap raise the maximum to 2.
      mostRequests_ = std::max(mostRequests_, ++requestsInHand_);
      auto scripted = replies_.find(request.path);
      // The reply is copied under the lock, so a later Set for the same path affects only later
      // requests.
      if (scripted != replies_.end()) reply = scripted->second;
    }
    received_.notify_all();
    SendReply(connection, reply);
  }
  // Removal and close happen under one lock; otherwise the destructor could shut down a descriptor
  // number that had already been closed and reused.
  std::lock_guard<std::mutex> hold(lock_);
  connections_.erase(std::remove(connections_.begin(), connections_.end(), connection),
                     connections_.end());
  close(connection);
}

bool ScriptedHttpServer::ReadRequest(int connection, Request* request) {
  std::string data;
  char buffer[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) return false;
    data.append(buffer, static_cast<size_t>(got));
  }
  std::istringstream head(data.substr(0, end));
  std::string line;
  std::getline(head, line);
  std::istringstream start(line);
  start >> request->method >> request->path;
  size_t length = 0;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    request->headers.emplace_back(line.substr(0, colon), value);
    if (strcasecmp(line.substr(0, colon).c_str(), "Content-Length") == 0) {
      length = std::stoul(value);
    }
  }
  // What recv delivered beyond the blank line already belongs to the body. With a Content-Length
  // of 10 and 4 bytes here, the loop below reads until the other 6 have come.
  request->body = data.substr(end + 4);
  while (request->body.size() < length) {
    ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) return false;
    request->body.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void ScriptedHttpServer::SendReply(int connection, const Reply& reply) {
  const bool waited = reply.delayMs <= 0 || Pause(reply.delayMs);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The request leaves the count before any byte is sent, even when the pause was cut short, so
    // a long stream doesn't count as in hand.
    --requestsInHand_;
  }
  if (!waited) return;
  // With a raw text of 100 bytes and cutAfter 40, the client gets 40 bytes and, if nothing
  // repeats, then the close.
  if (!SendAll(connection, reply.raw.data(), std::min(reply.raw.size(), reply.cutAfter))) return;
  if (reply.repeat.empty()) return;
  while (SendAll(connection, reply.repeat.data(), reply.repeat.size())) {
    if (reply.repeatEveryMs > 0 && !Pause(reply.repeatEveryMs)) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (stopping_) return;
  }
}

// True when the full time passed, false as soon as the server is stopping, so a long delay doesn't
// hold up the destructor.
bool ScriptedHttpServer::Pause(int ms) {
  std::unique_lock<std::mutex> hold(lock_);
  return !stopped_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stopping_; });
}
