/*
 * Builds whole SSDP messages as text and sends each as one UDP datagram from a single socket,
 * opened in the constructor and closed in the destructor. Alive and Byebye pass through Send to
 * the multicast group, while Answer splits the searcher's address and goes to SendTo directly.
 * SendTo does the sending for all three and throws when the datagram does not go out.
 */
#include "tests/controlpoint/SsdpAnnouncer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint16_t kPort = 1900;

in_addr ParseAddress(const std::string& text) {
  in_addr address;
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
    throw std::runtime_error("SsdpAnnouncer: not an IPv4 address: " + text);
  }
  return address;
}

void Check(bool ok, const char* what) {
  // The message reads errno, so a check must directly follow the call it judges, with nothing
  // between that could change errno.
  if (!ok) throw std::runtime_error(std::string("SsdpAnnouncer: ") + what + ": " + strerror(errno));
}

}  // namespace

SsdpAnnouncer::SsdpAnnouncer(const std::string& localAddress, const std::string& udn) : udn_(udn) {
  in_addr local = ParseAddress(localAddress);
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  Check(fd_ >= 0, "socket");
  sockaddr_in bound{};
  // The port stays 0, so the kernel picks a free one, and the bound address becomes the source
  // address of each datagram.
  bound.sin_family = AF_INET;
  bound.sin_addr = local;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here. close
    // may change errno, which Check still has to report.
    int error = errno;
    close(fd_);
    errno = error;
    Check(false, "bind or IP_MULTICAST_IF");
  }
  int ttl = 2;
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}

SsdpAnnouncer::~SsdpAnnouncer() { close(fd_); }

void SsdpAnnouncer::Alive(const std::string& location, int maxAge) {
  Send("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=" +
       std::to_string(maxAge) + "\r\nLOCATION: " + location +
       "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 tevds-test/1\r\n"
       "USN: " +
       udn_ + "::upnp:rootdevice\r\n\r\n");
}

void SsdpAnnouncer::Byebye() {
  Send(
      "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
      "NTS: ssdp:byebye\r\nUSN: " +
      udn_ + "::upnp:rootdevice\r\n\r\n");
}

void SsdpAnnouncer::Answer(const std::string& searcher, const std::string& location, int maxAge) {
  size_t colon = searcher.rfind(':');
  if (colon == std::string::npos) {
    throw std::runtime_error("SsdpAnnouncer: not address:port: " + searcher);
  }
  SendTo("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=" + std::to_string(maxAge) +
             "\r\nEXT:\r\nLOCATION: " + location +
             "\r\nSERVER: Linux/6 UPnP/1.0 tevds-test/1\r\nST: upnp:rootdevice\r\nUSN: " + udn_ +
             "::upnp:rootdevice\r\nContent-Length: 0\r\n\r\n",
         searcher.substr(0, colon), static_cast<uint16_t>(std::stoi(searcher.substr(colon + 1))));
}

void SsdpAnnouncer::Send(const std::string& message) { SendTo(message, "239.255.255.250", kPort); }

void SsdpAnnouncer::SendTo(const std::string& message, const std::string& address, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr = ParseAddress(address);
  ssize_t sent =
      sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  Check(sent == static_cast<ssize_t>(message.size()), "sendto");
}
