/*
 * Sends SSDP messages for root devices that exist only as a random UUID. A GLib timer drives
 * OnTick, which multicasts ssdp:alive announcements, while Searched sends a unicast reply to a
 * search; both get a new identity from Fresh and send it through SendTo. They share the one socket
 * that Start opens, so Start has to succeed first, and the timer needs a running main loop. No
 * UUID is remembered, so no byebye follows for it.
 */
#include "tests/sim/FreshDevices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr guint kTickMs = 10;
constexpr const char* kGroup = "239.255.255.250";
constexpr guint kSsdpPort = 1900;

}  // namespace

FreshDevices::FreshDevices(std::string address, std::string locationPrefix, int perSecond,
                           bool answers)
    : address_(std::move(address)),
      locationPrefix_(std::move(locationPrefix)),
      perSecond_(perSecond),
      answers_(answers) {}

FreshDevices::~FreshDevices() {
  Stop();
  if (socket_ >= 0) close(socket_);
}

bool FreshDevices::Start(std::string* error) {
  in_addr local{};
  socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  if (socket_ < 0 || inet_pton(AF_INET, address_.c_str(), &local) != 1) {
    *error = "no socket for fresh devices on " + address_;
    return false;
  }
  bound.sin_addr = local;
  int ttl = 2;
  // Binding sets the source address and leaves the port to the kernel. IP_MULTICAST_IF is needed
  // as well, since otherwise the routing table would choose the interface for multicast. On
  // failure the socket stays open until the destructor closes it.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0 ||
      setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
    *error = "cannot send fresh devices from " + address_ + ": " + strerror(errno);
    return false;
  }
  if (perSecond_ > 0) timer_ = g_timeout_add(kTickMs, OnTick, this);
  return true;
}

void FreshDevices::Stop() {
  if (timer_ != 0) g_source_remove(timer_);
  // Clearing the id lets the destructor call Stop again without removing a source twice.
  timer_ = 0;
}

void FreshDevices::Searched(const char* fromIp, guint fromPort, const char* target) {
  if (!answers_ || socket_ < 0 || target == nullptr) return;
  // Searches for a particular UUID, device type or service type get no reply. Both accepted
  // targets are answered with ST upnp:rootdevice.
  if (strcmp(target, "upnp:rootdevice") != 0 && strcmp(target, "ssdp:all") != 0) return;
  std::string usn;
  std::string location;
  Fresh(&usn, &location);
  SendTo("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location +
             "\r\nSERVER: Linux/6 UPnP/1.0 tevds-devsim/1\r\nST: upnp:rootdevice\r\nUSN: " + usn +
             "\r\n\r\n",
         fromIp, fromPort);
}

gboolean FreshDevices::OnTick(gpointer self) {
  auto* fresh = static_cast<FreshDevices*>(self);
  // The fraction carries over between ticks. At 250 per second each tick adds 2.5, so one tick
  // sends 2 messages and the next 3; at 30 per second the first message leaves on the fourth tick.
  // A late tick adds no more than a punctual one, so delays lower the rate.
  fresh->due_ += fresh->perSecond_ * static_cast<double>(kTickMs) / 1000;
  for (; fresh->due_ >= 1; fresh->due_ -= 1) {
    std::string usn;
    std::string location;
    fresh->Fresh(&usn, &location);
    fresh->SendTo(
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: "
        "max-age=1800\r\nLOCATION: " +
            location +
            "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 "
            "tevds-devsim/1\r\nUSN: " +
            usn + "\r\n\r\n",
        kGroup, kSsdpPort);
  }
  return G_SOURCE_CONTINUE;
}

// The same UUID goes into both the USN and the LOCATION, so the description URL identifies the
// device it was announced for.
void FreshDevices::Fresh(std::string* usn, std::string* location) const {
  g_autofree gchar* uuid = g_uuid_string_random();
  *usn = std::string("uuid:") + uuid + "::upnp:rootdevice";
  *location = locationPrefix_ + uuid + ".xml";
}

void FreshDevices::SendTo(const std::string& message, const char* ip, guint port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Only a numeric IPv4 address parses here; for anything else the message is dropped without a
  // report.
  if (inet_pton(AF_INET, ip, &to.sin_addr) != 1) return;
  ssize_t sent = sendto(socket_, message.data(), message.size(), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to);
  (void)sent;
}
