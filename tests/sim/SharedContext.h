// SharedContext: one GUPnP context (one address, one HTTP server, one set of SSDP
// sockets) that many root devices of the simulator serve on, as a gateway or a
// media box with many devices behind one address does.
//
// A context of its own per device makes start-up grow with the square of the
// devices (every context hears every other one's announcements) and takes three
// sockets each; a shared context takes three in all. The object hears the context's
// SSDP messages once and hands each to the root it is meant for: an announcement to
// the root whose tree holds the announced UDN, a search to every root (each records
// it in the request log). Runs on the thread of the default GLib main context.
#ifndef TEVDS_TESTS_SIM_SHAREDCONTEXT_H_
#define TEVDS_TESTS_SIM_SHAREDCONTEXT_H_

#include <libgupnp/gupnp.h>

#include <map>
#include <string>
#include <vector>

#include "components/controlpoint/GObjectRef.h"
#include "tests/sim/SimulatedRoot.h"

class SharedContext {
 public:
  SharedContext() = default;
  ~SharedContext();
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;

  // Creates the context on `address` of `iface` and gives its UDP sockets a receive
  // buffer of `receiveBufferBytes`. Returns false with a message in `error`.
  bool Open(const std::string& iface, const std::string& address, int receiveBufferBytes,
            std::string* error);

  // Makes `root` (which must outlive this object or be removed with it) serve on the
  // context, with its description as `descriptionFile` in the shared folder.
  void Add(SimulatedRoot* root, const std::string& descriptionFile);

  // Hands an announcement heard elsewhere (AnnouncementWatch) to the root it names.
  void HearAnnouncement(const std::string& fromIp, const std::string& nts, const std::string& usn);

  GUPnPContext* Context() const { return context_.Get(); }

 private:
  static void OnSsdpMessage(GSSDPClient* client, const char* fromIp, guint fromPort, gint type,
                            SoupMessageHeaders* headers, gpointer self);

  GObjectRef<GUPnPContext> context_;
  std::vector<SimulatedRoot*> roots_;
  std::map<std::string, SimulatedRoot*> byUdn_;
};

#endif  // TEVDS_TESTS_SIM_SHAREDCONTEXT_H_
