/*
 * Opens a non-blocking netlink route socket for the given groups and drains it on request,
 * reporting only whether anything came in.
 */
#include "components/controlpoint/KernelNotices.h"

#include <errno.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

KernelNotices::KernelNotices(unsigned groups) {
  socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (socket_ < 0) return;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = groups;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket_);
    socket_ = -1;
  }
}

KernelNotices::~KernelNotices() {
  if (socket_ >= 0) close(socket_);
}

bool KernelNotices::Take() {
  if (socket_ < 0) return false;
  bool changed = false;
  char buffer[8192];
  for (;;) {
    ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    // ENOBUFS means reports were lost, so it counts as a change and reading goes on; EINTR is
    // retried, and another error, such as EAGAIN, ends the loop.
    if (got > 0 || (got < 0 && errno == ENOBUFS)) {
      changed = true;
    } else if (!(got < 0 && errno == EINTR)) {
      return changed;
    }
  }
}
