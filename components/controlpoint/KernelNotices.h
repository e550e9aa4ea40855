// KernelNotices: a netlink route socket that hears the kernel's reports of the given
// groups (RTMGRP_NEIGH, RTMGRP_IPV4_IFADDR, ...). The reports are never parsed: their
// owner only learns that something changed and reads the state it wants again, which
// also covers reports the kernel dropped in a burst (ENOBUFS).
//
// The socket is non-blocking and closed with the object. When it cannot be opened
// (no netlink in this system), IsOpen() is false and the owner has to read afresh
// whenever it needs the state.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_KERNELNOTICES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_KERNELNOTICES_H_

class KernelNotices {
 public:
  explicit KernelNotices(unsigned groups);
  ~KernelNotices();
  KernelNotices(const KernelNotices&) = delete;
  KernelNotices& operator=(const KernelNotices&) = delete;

  bool IsOpen() const { return socket_ >= 0; }
  // The socket, for a main loop to watch; -1 when it is not open.
  int Fd() const { return socket_; }
  // Reads every report waiting. True when there was one, or when reports were lost.
  bool Take();

 private:
  int socket_ = -1;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_KERNELNOTICES_H_
