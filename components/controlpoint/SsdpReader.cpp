/*
 * Reads SSDP datagrams in batches from the sockets of a GSSDP client and emits them as that
 * client's "message-received" signal. The constructor looks up the search and multicast sockets
 * and watches each with a source on the thread's default context. When one is readable, OnReadable
 * calls Drain, which fills batch_ and passes each datagram to HandOn to be checked, parsed and
 * emitted. A signal handler may destroy the reader, so alive_ is watched through a weak pointer,
 * and no member is touched once it has expired.
 */
#include "components/controlpoint/SsdpReader.h"

#include <arpa/inet.h>
#include <errno.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>

#include "components/controlpoint/SsdpMessageKind.h"
#include "components/controlpoint/SsdpSockets.h"

namespace {

// Room for any datagram an SSDP device sends (a few hundred bytes); a larger one is
// dropped, as GSSDP drops those over 64 KiB.
constexpr size_t DatagramBytes = 16 * 1024;
constexpr unsigned LoopbackIndex = 1;

// Any family but AF_INET is read as IPv6, so the caller must have set one of the two.
bool IsMulticast(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr));
  }
  return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
}

// The kind of SSDP message `head` (a whole HTTP head, NUL-terminated after `length`
// bytes) is, with its headers; -1 when it is none.
int Parse(const char* head, size_t length, SoupMessageHeaders** headers) {
  *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  // These start as null so that g_free can be called on both paths, whether or not the parser set
  // them.
  char* method = nullptr;
  char* path = nullptr;
  SoupHTTPVersion version = SOUP_HTTP_1_0;
  int type = -1;
  if (soup_headers_parse_request(head, static_cast<int>(length), *headers, &method, &path,
                                 &version) == SOUP_STATUS_OK) {
    // SSDP requests are HTTP/1.1 with "*" as their path; any other request keeps type -1. The
    // headers are still handed out then, and the caller releases them whatever the result.
    if (version == SOUP_HTTP_1_1 && path != nullptr && path[0] == '*') {
      if (g_ascii_strncasecmp(method, "M-SEARCH", 8) == 0) type = SsdpSearch;
      if (g_ascii_strncasecmp(method, "NOTIFY", 6) == 0) type = SsdpAnnouncement;
    }
    g_free(method);
    g_free(path);
    return type;
  }
  g_free(method);
  g_free(path);
  // Not a request, so the text is tried as a search answer. The header object is made for one kind
  // of message, hence a new one for the response.
  soup_message_headers_unref(*headers);
  *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  guint status = 0;
  if (soup_headers_parse_response(head, static_cast<int>(length), *headers, nullptr, &status,
                                  nullptr) &&
      status == SOUP_STATUS_OK) {
    return SsdpSearchAnswer;
  }
  return -1;
}

}  // namespace

// The buffers of one recvmmsg call.
struct SsdpReader::Batch {
  static constexpr size_t Size = 16;
  struct Slot {
    // One byte more than recvmmsg may fill, for the NUL that HandOn puts after the datagram.
    char data[DatagramBytes + 1];
    sockaddr_storage from;
    iovec vector;
    // Aligned for cmsghdr because the kernel writes such structures here, with room for the packet
    // info of both IP versions.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(in_pktinfo))];
  };
  Slot slots[Size];
  mmsghdr headers[Size];

  // Needed before every recvmmsg call, not just the first: the call overwrites the name and
  // control lengths with what it received, and the next one would take those as the room
  // available. The headers point into this object's own slots, so a Batch must not be moved or
  // copied once prepared.
  void Prepare() {
    for (size_t i = 0; i < Size; ++i) {
      slots[i].vector = {slots[i].data, DatagramBytes};
      msghdr& header = headers[i].msg_hdr;
      header = msghdr{};
      header.msg_name = &slots[i].from;
      header.msg_namelen = sizeof slots[i].from;
      header.msg_iov = &slots[i].vector;
      header.msg_iovlen = 1;
      header.msg_control = slots[i].control;
      header.msg_controllen = sizeof slots[i].control;
      headers[i].msg_len = 0;
    }
  }
};

SsdpReader::SsdpReader(GSSDPClient* client)
    : client_(GObjectRef<GSSDPClient>::Share(client)), alive_(std::make_shared<bool>(true)) {
  GInetAddress* host = gssdp_client_get_address(client);
  // Without a host address no socket is watched, and the reader stays idle with no batch_.
  if (host == nullptr) return;
  family_ = g_inet_address_get_family(host) == G_SOCKET_FAMILY_IPV6 ? AF_INET6 : AF_INET;
  memcpy(&hostAddress_, g_inet_address_to_bytes(host), g_inet_address_get_native_size(host));
  index_ = gssdp_client_get_index(client);
  gchar* text = g_inet_address_to_string(host);
  searchFd_ = SsdpSockets::BoundTo(text, gssdp_client_get_port(client));
  g_free(text);
  // The group GSSDP joins on the client's interface (UPnP 1.1 Annex A for IPv6).
  const char* group = family_ == AF_INET                       ? SsdpSockets::Group
                      : g_inet_address_get_is_link_local(host) ? SsdpSockets::GroupLinkLocal
                                                               : SsdpSockets::GroupSiteLocal;
  g_object_unref(host);
  const int multicastFd = SsdpSockets::OnlyMemberOf(group, SsdpSockets::Port, index_);
  for (int fd : {searchFd_, multicastFd}) {
    if (fd < 0) continue;
    // Allocated on its own because the callback keeps its address, which has to stay the same when
    // sockets_ grows.
    auto socket = std::make_unique<Socket>();
    socket->reader = this;
    // The source watches the descriptor without owning it; destroying the source does not close
    // the socket.
    socket->source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(socket->source, G_SOURCE_FUNC(&SsdpReader::OnReadable), socket.get(),
                          nullptr);
    g_source_attach(socket->source, g_main_context_get_thread_default());
    sockets_.push_back(std::move(socket));
  }
  if (!sockets_.empty()) batch_ = std::make_unique<Batch>();
}

SsdpReader::~SsdpReader() {
  for (const std::unique_ptr<Socket>& socket : sockets_) {
    // Destroying detaches the source from its context, so no callback can come with a Socket that
    // is gone.
    g_source_destroy(socket->source);
    g_source_unref(socket->source);
  }
}

uint32_t SsdpReader::Dropped() const {
  return searchFd_ >= 0 ? SsdpSockets::Dropped(searchFd_) : 0;
}

gboolean SsdpReader::OnReadable(gint fd, GIOCondition condition, gpointer data) {
  SsdpReader* reader = static_cast<Socket*>(data)->reader;
  // A socket that failed is left to GSSDP, which makes a new one.
  if ((condition & (G_IO_ERR | G_IO_NVAL)) != 0) return G_SOURCE_REMOVE;
  // Taken before Drain, because afterwards `reader` may point to a destroyed object; from there on
  // only locals are used.
  std::weak_ptr<bool> alive = reader->alive_;
  const bool keep = reader->Drain(fd, alive);
  return keep && !alive.expired() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Returns whether the socket should stay watched. The limit per turn lets the main loop serve its
// other sources; it is checked between batches, so a turn can pass it by up to 15 datagrams.
bool SsdpReader::Drain(int fd, const std::weak_ptr<bool>& alive) {
  size_t handed = 0;
  while (handed < DatagramsPerTurn) {
    batch_->Prepare();
    const int count = recvmmsg(fd, batch_->headers, Batch::Size, MSG_DONTWAIT, nullptr);
    // Nothing to read, or an interrupted call, is no failure: the source stays and fires again.
    // Any other error ends the watching of this socket.
    if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    for (int i = 0; i < count; ++i) {
      ++handed;
      HandOn(static_cast<size_t>(i));
      // A handler may release the finder, and with it this reader.
      if (alive.expired()) return false;
    }
    // A batch that is not full means the queue was emptied: with 20 datagrams waiting, calls
    // return 16 and then 4, and a third is spared.
    if (static_cast<size_t>(count) < Batch::Size) break;
  }
  return true;
}

void SsdpReader::HandOn(size_t index) {
  Batch::Slot& slot = batch_->slots[index];
  const msghdr& header = batch_->headers[index].msg_hdr;
  const size_t bytes = batch_->headers[index].msg_len;
  // A datagram that fills the buffer counts as too large even without the truncation flag, so the
  // longest one taken is 16383 bytes.
  if ((header.msg_flags & MSG_TRUNC) != 0 || bytes >= DatagramBytes) return;
  if (!CameInOnItsInterface(header)) return;
  slot.data[bytes] = '\0';
  const char* end = strstr(slot.data, "\r\n\r\n");
  if (end == nullptr) return;
  SoupMessageHeaders* headers = nullptr;
  // The length takes in the line end of the last header but not the blank line: a head whose
  // "\r\n\r\n" starts at offset 40 is parsed as 42 bytes.
  const int type = Parse(slot.data, static_cast<size_t>(end - slot.data) + 2, &headers);
  char from[INET6_ADDRSTRLEN] = "";
  guint port = 0;
  if (slot.from.ss_family == AF_INET) {
    const auto& address = reinterpret_cast<const sockaddr_in&>(slot.from);
    inet_ntop(AF_INET, &address.sin_addr, from, sizeof from);
    port = ntohs(address.sin_port);
  } else if (slot.from.ss_family == AF_INET6) {
    const auto& address = reinterpret_cast<const sockaddr_in6&>(slot.from);
    inet_ntop(AF_INET6, &address.sin6_addr, from, sizeof from);
    port = ntohs(address.sin6_port);
  }
  // Counts datagrams with a complete head, recognized or not. It has to come before the emission,
  // whose handlers may destroy this reader; after it only the local `headers` is used.
  ++read_;
  if (type >= 0) {
    g_signal_emit_by_name(client_.Get(), "message-received", from, port, type, headers);
  }
  soup_message_headers_unref(headers);
}

bool SsdpReader::CameInOnItsInterface(const msghdr& header) const {
  // As GSSDP checks: a datagram sent to the host's address came in on the context's
  // interface (or on loopback), one sent to a group on that interface.
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr;
       item = CMSG_NXTHDR(const_cast<msghdr*>(&header), item)) {
    sockaddr_storage destination{};
    unsigned index = 0;
    if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      // Copied out because the control data need not be aligned for the structure.
      memcpy(&info, CMSG_DATA(item), sizeof info);
      destination.ss_family = AF_INET;
      reinterpret_cast<sockaddr_in&>(destination).sin_addr = info.ipi_addr;
      index = static_cast<unsigned>(info.ipi_ifindex);
    } else if (item->cmsg_level == IPPROTO_IPV6 && item->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      memcpy(&info, CMSG_DATA(item), sizeof info);
      destination.ss_family = AF_INET6;
      reinterpret_cast<sockaddr_in6&>(destination).sin6_addr = info.ipi6_addr;
      index = info.ipi6_ifindex;
    } else {
      continue;
    }
    if (IsMulticast(destination)) return index == index_;
    if (IsHostAddress(destination)) return index == index_ || index == LoopbackIndex;
  }
  // Reached when no packet info settles the matter; the datagram is then taken.
  return true;
}

bool SsdpReader::IsHostAddress(const sockaddr_storage& address) const {
  // The stored address is 4 or 16 bytes long depending on the family, so bytes are compared only
  // within the same one.
  if (address.ss_family != family_) return false;
  if (family_ == AF_INET) {
    return memcmp(&reinterpret_cast<const sockaddr_in&>(address).sin_addr, &hostAddress_,
                  sizeof(in_addr)) == 0;
  }
  return memcmp(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, &hostAddress_,
                sizeof(in6_addr)) == 0;
}
