/*
 * Speaks SSDP over two UDP sockets: one sends searches and receives their unicast answers, the
 * other listens on the multicast group. The three Wait methods share Pump, which polls both
 * sockets until a predicate holds for one of the message lists. Receive parses each datagram and
 * files it by socket and start line. A wait on one list therefore also fills the others, and the
 * lists are never emptied, so a predicate sees messages from earlier waits too.
 */
#include "tests/support/peers/SsdpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

const char kGroup[] = "239.255.255.250";
constexpr uint16_t kPort = 1900;

in_addr ParseAddress(const std::string& text) {
  in_addr address;
  if (inet_pton(AF_INET, text.c_str(), &address) != 1)
    throw std::runtime_error("not an IPv4 address: " + text);
  return address;
}

// Must directly follow the system call it judges, because the message is built from errno.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("SsdpProbe: ") + what + ": " + strerror(errno));
}

// Lenient on purpose of reading: lines without a colon are skipped, and a last line without CRLF
// still counts.
SsdpMessage Parse(const std::string& text, const sockaddr_in& from) {
  SsdpMessage message;
  char address[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
  message.from = std::string(address) + ":" + std::to_string(ntohs(from.sin_port));
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // May point past the end after an unterminated last line, which simply ends the loop.
    at = end + 2;
    if (first) {
      message.startLine = line;
      first = false;
      continue;
    }
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Blanks after the colon are dropped: "ST:  x" gives "x", and a header with nothing but blanks
    // after the colon gives an empty value.
    size_t value = line.find_first_not_of(" \t", colon + 1);
    message.headers.emplace_back(line.substr(0, colon),
                                 value == std::string::npos ? "" : line.substr(value));
  }
  return message;
}

}  // namespace

std::string SsdpMessage::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

SsdpProbe::SsdpProbe(const std::string& localAddress) {
  in_addr local = ParseAddress(localAddress);
  // The destructor does not run when a constructor throws, so the handler below closes whichever
  // descriptors were opened; -1 marks one that was not.
  try {
    searchFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Check(searchFd_ >= 0, "socket");
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr = local;
    Check(bind(searchFd_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0, "bind");
    // The port was left 0 for the bind, so the system chose one. It is read back because Receive
    // needs the full address to recognise this probe's own searches.
    socklen_t boundLength = sizeof bound;
    Check(getsockname(searchFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0,
          "getsockname");
    ownAddress_ = localAddress + ":" + std::to_string(ntohs(bound.sin_port));
    // Sends searches out through the interface of the local address instead of the one the routing
    // table would pick.
    Check(setsockopt(searchFd_, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) == 0,
          "IP_MULTICAST_IF");
    int ttl = 2;
    setsockopt(searchFd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

    groupFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Check(groupFd_ >= 0, "socket");
    int on = 1;
    // Has to be set before the bind, so that port 1900 can be shared with other sockets on this
    // host that set it too.
    setsockopt(groupFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Only this socket's own membership counts, so that group traffic arriving on
    // other interfaces of the namespace is not delivered here too.
    int off = 0;
    setsockopt(groupFd_, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    // Room for the byebyes of dozens of devices leaving at once (the namespace lets
    // the buffer exceed net.core.rmem_max).
    int bytes = 4 << 20;
    // The forced size needs a privilege; without it the plain option asks for the same 4 MiB,
    // which the system may cap.
    if (setsockopt(groupFd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
      setsockopt(groupFd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    group.sin_addr = ParseAddress(kGroup);
    // Binding to the group address rather than to the local one keeps unicast datagrams sent to
    // port 1900 out of this socket.
    Check(bind(groupFd_, reinterpret_cast<sockaddr*>(&group), sizeof group) == 0, "bind 1900");
    ip_mreq membership{};
    membership.imr_multiaddr = group.sin_addr;
    membership.imr_interface = local;
    Check(setsockopt(groupFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0,
          "IP_ADD_MEMBERSHIP");
  } catch (...) {
    if (searchFd_ >= 0) close(searchFd_);
    if (groupFd_ >= 0) close(groupFd_);
    throw;
  }
}

SsdpProbe::~SsdpProbe() {
  close(searchFd_);
  close(groupFd_);
}

void SsdpProbe::Search(const std::string& target, int mx,
                       const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string request =
      "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
      "MAN: \"ssdp:discover\"\r\nMX: " +
      std::to_string(mx) + "\r\nST: " + target + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  group.sin_addr = ParseAddress(kGroup);
  // Goes out through the search socket so that devices answer to its port, where Receive takes
  // what arrives as a response.
  ssize_t sent = sendto(searchFd_, request.data(), request.size(), 0,
                        reinterpret_cast<sockaddr*>(&group), sizeof group);
  Check(sent == static_cast<ssize_t>(request.size()), "sendto");
}

bool SsdpProbe::WaitForResponses(const Predicate& done, std::chrono::milliseconds timeout) {
  return Pump(done, responses_, timeout);
}

bool SsdpProbe::WaitForNotify(const Predicate& done, std::chrono::milliseconds timeout) {
  return Pump(done, notifies_, timeout);
}

bool SsdpProbe::WaitForSearches(const Predicate& done, std::chrono::milliseconds timeout) {
  return Pump(done, searches_, timeout);
}

SsdpProbe::Predicate SsdpProbe::Has(const std::string& name, const std::string& value,
                                    const std::string& nts) {
  // Captures copies, so the predicate may outlive the arguments. Names compare without case,
  // values exactly.
  return [name, value, nts](const std::vector<SsdpMessage>& messages) {
    for (const SsdpMessage& message : messages) {
      if (message.Header(name) == value && (nts.empty() || message.Header("NTS") == nts))
        return true;
    }
    return false;
  };
}

// `watched` refers to one of the member lists that Receive appends to, so each round tests the
// grown list. The predicate is tried before any waiting: if earlier messages already satisfy it,
// the call returns true at once, even with a zero timeout.
bool SsdpProbe::Pump(const Predicate& done, const std::vector<SsdpMessage>& watched,
                     std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(watched)) {
    // Recomputed each round, so unrelated traffic cannot extend the wait. Fractions are cut off:
    // with 0.6 ms left the count is 0 and the wait ends.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd fds[2] = {{searchFd_, POLLIN, 0}, {groupFd_, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    // A signal or a poll timeout leads back to the loop head, which checks the predicate and the
    // remaining time again.
    if (ready <= 0) continue;
    if (fds[0].revents & POLLIN) Receive(searchFd_);
    if (fds[1].revents & POLLIN) Receive(groupFd_);
  }
  return true;
}

// Takes one datagram. The sockets are blocking, so call this only after poll has reported the
// descriptor readable.
void SsdpProbe::Receive(int fd) {
  char buffer[8192];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (got <= 0) return;
  SsdpMessage message = Parse(std::string(buffer, static_cast<size_t>(got)), from);
  if (fd == searchFd_) {
    responses_.push_back(std::move(message));
  } else if (message.startLine.compare(0, 6, "NOTIFY") == 0) {
    notifies_.push_back(std::move(message));
  } else if (message.startLine.compare(0, 8, "M-SEARCH") == 0 && message.from != ownAddress_) {
    searches_.push_back(std::move(message));
  }
}
