#include "tests/sim/FreshDevices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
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
                           bool answers, std::vector<std::string> senders, bool sendersAssigned)
    : address_(std::move(address)),
      locationPrefix_(std::move(locationPrefix)),
      perSecond_(perSecond),
      answers_(answers),
      senders_(std::move(senders)),
      sendersAssigned_(sendersAssigned) {}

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
  // Made-up senders: each message names its source address (IP_PKTINFO).
  if (senders_.empty()) bound.sin_addr = local;
  int ttl = 2;
  const int on = 1;
  if (!senders_.empty() && !sendersAssigned_ &&
      setsockopt(socket_, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on) != 0) {
    *error = std::string("cannot send from unassigned addresses: ") + strerror(errno);
    return false;
  }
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
  if (strcmp(target, "upnp:rootdevice") != 0 && strcmp(target, "ssdp:all") != 0) return;
  std::string usn;
  std::string location;
  std::string sender;
  Fresh(&usn, &location, &sender);
  SendTo("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location +
             "\r\nSERVER: Linux/6 UPnP/1.0 tevds-devsim/1\r\nST: upnp:rootdevice\r\nUSN: " + usn +
             "\r\n\r\n",
         sender, fromIp, fromPort);
}

gboolean FreshDevices::OnTick(gpointer self) {
  auto* fresh = static_cast<FreshDevices*>(self);
  fresh->due_ += fresh->perSecond_ * static_cast<double>(kTickMs) / 1000;
  for (; fresh->due_ >= 1; fresh->due_ -= 1) {
    std::string usn;
    std::string location;
    std::string sender;
    fresh->Fresh(&usn, &location, &sender);
    fresh->SendTo(
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: "
        "max-age=1800\r\nLOCATION: " +
            location +
            "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nSERVER: Linux/6 UPnP/1.0 "
            "tevds-devsim/1\r\nUSN: " +
            usn + "\r\n\r\n",
        sender, kGroup, kSsdpPort);
  }
  return G_SOURCE_CONTINUE;
}

void FreshDevices::Fresh(std::string* usn, std::string* location, std::string* sender) {
  g_autofree gchar* uuid = g_uuid_string_random();
  *usn = std::string("uuid:") + uuid + "::upnp:rootdevice";
  *location = locationPrefix_ + uuid + ".xml";
  *sender = address_;
  if (senders_.empty()) return;
  *sender = senders_[nextSender_++ % senders_.size()];
  // The same port and path on the sender's address, where no server listens.
  const std::string host = "http://" + address_;
  if (location->compare(0, host.size(), host) == 0) {
    location->replace(0, host.size(), "http://" + *sender);
  }
}

void FreshDevices::SendTo(const std::string& message, const std::string& from, const char* ip,
                          guint port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, ip, &to.sin_addr) != 1) return;
  iovec data{const_cast<char*>(message.data()), message.size()};
  msghdr header{};
  header.msg_name = &to;
  header.msg_namelen = sizeof to;
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (!senders_.empty()) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* info = CMSG_FIRSTHDR(&header);
    info->cmsg_level = IPPROTO_IP;
    info->cmsg_type = IP_PKTINFO;
    info->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo source{};
    if (inet_pton(AF_INET, from.c_str(), &source.ipi_spec_dst) != 1) return;
    memcpy(CMSG_DATA(info), &source, sizeof source);
  }
  ssize_t sent = sendmsg(socket_, &header, 0);
  (void)sent;
}
