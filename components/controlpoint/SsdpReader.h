// SsdpReader: reads the answers to a context's searches as fast as they arrive.
//
// Every device answers a search within its MX, and GSSDP searches three times: on
// a network of N devices 3 N answers reach the context's search socket (the one its
// M-SEARCHes go out from) within a few seconds. GSSDP reads one datagram of a socket
// per main-loop turn, and a turn that also handles description fetches and action
// answers takes long enough for the socket's receive buffer to fill; the kernel then
// drops what does not fit. The same holds for the context's multicast socket when
// thousands of devices announce themselves at once. So this reader drains these
// sockets, in batches of datagrams, at every turn that finds them readable (after
// GSSDP's own sources, which read one each), and hands each datagram on as GSSDP does: the same
// checks (it came in on the context's interface or on loopback; a whole HTTP head; an M-SEARCH or
// NOTIFY request, or a 200 answer) and the same "message-received" signal of the
// client, which every handler hears as it would from GSSDP. (GSSDP's cache of the
// senders' user agents, which only a device side asks for, is not filled.)
//
// What the kernel still drops on the socket is counted (Dropped): a search whose
// answers overflowed it is sent again (CpSearch).
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SSDPREADER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SSDPREADER_H_

#include <libgssdp/gssdp.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

#include "components/controlpoint/GObjectRef.h"

class SsdpReader {
 public:
  // At most this many datagrams are read in one turn; the rest wait for the next,
  // so that the turn's other work is not held up by a flood.
  static constexpr size_t DatagramsPerTurn = 512;

  // Reads the search socket of `client`, and its multicast socket when it is the only
  // socket of the process in the SSDP group on the client's interface (several
  // contexts on one interface each have one, and which is whose cannot be told). A
  // socket that is not found is left to GSSDP alone (for the search socket, Dropped
  // stays 0).
  explicit SsdpReader(GSSDPClient* client);
  ~SsdpReader();
  SsdpReader(const SsdpReader&) = delete;
  SsdpReader& operator=(const SsdpReader&) = delete;

  // The datagrams the kernel has dropped on the search socket so far (the answers to
  // the searches).
  uint32_t Dropped() const;
  // The datagrams this reader handed on so far.
  uint64_t Read() const { return read_; }

 private:
  struct Batch;
  // A socket read, and the source that watches it.
  struct Socket {
    SsdpReader* reader;
    GSource* source;
  };

  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer socket);
  // Reads what socket `fd` holds, up to DatagramsPerTurn; false when the socket
  // failed, or when `alive` expired (a handler destroyed this object).
  bool Drain(int fd, const std::weak_ptr<bool>& alive);
  // Hands on datagram `index` of the batch.
  void HandOn(size_t index);
  bool CameInOnItsInterface(const msghdr& header) const;
  bool IsHostAddress(const sockaddr_storage& address) const;

  GObjectRef<GSSDPClient> client_;
  int family_ = 0;
  in6_addr hostAddress_{};  // an IPv4 address in its first four bytes
  unsigned index_ = 0;
  int searchFd_ = -1;
  std::vector<std::unique_ptr<Socket>> sockets_;
  std::unique_ptr<Batch> batch_;
  uint64_t read_ = 0;
  std::shared_ptr<bool> alive_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SSDPREADER_H_
