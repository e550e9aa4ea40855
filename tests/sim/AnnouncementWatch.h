// AnnouncementWatch: hears SSDP announcements (NOTIFY) where they arrive, on an
// interface of the namespace other than the one the devices serve on (the far end
// of a veth pair), through a plain socket of its own.
//
// The simulator normally hears its devices' announcements come back on its own
// contexts (multicast loop). With thousands of devices that costs more than anything
// else: GSSDP hands every message to every device's resource group, so hearing
// everyone's announcements grows with the square of the devices. Watching from the
// far end, with the serving sockets' multicast loop turned off
// (LocalNetwork::DisableMulticastLoop), the simulators hear none of it and this
// socket sorts each message by its UDN at once. Runs on the thread of the default
// GLib main context.
#ifndef TEVDS_TESTS_SIM_ANNOUNCEMENTWATCH_H_
#define TEVDS_TESTS_SIM_ANNOUNCEMENTWATCH_H_

#include <glib.h>

#include <functional>
#include <string>

class AnnouncementWatch {
 public:
  // Called for each NOTIFY heard: the sender's address, its NTS and its USN.
  using Listener = std::function<void(const std::string& fromIp, const std::string& nts,
                                      const std::string& usn)>;

  explicit AnnouncementWatch(Listener listener);
  ~AnnouncementWatch();
  AnnouncementWatch(const AnnouncementWatch&) = delete;
  AnnouncementWatch& operator=(const AnnouncementWatch&) = delete;

  // Joins the SSDP group on the first IPv4 address of `iface` and starts listening.
  // Returns false with a message in `error`.
  bool Open(const std::string& iface, int receiveBufferBytes, std::string* error);

  // The value of header `name` (case-insensitive) in the SSDP message `message`;
  // empty when it has none.
  static std::string Header(const std::string& message, const std::string& name);

 private:
  static gboolean OnReadable(gint fd, GIOCondition condition, gpointer self);

  Listener listener_;
  int fd_ = -1;
  guint source_ = 0;
};

#endif  // TEVDS_TESTS_SIM_ANNOUNCEMENTWATCH_H_
