// SimulatedRoot: one published root device of the simulator, with its embedded
// devices, on a GUPnP context of its own (its own address and HTTP server).
//
// It serves the description documents, answers GetProtocolInfo on each device's
// ConnectionManager as configured (answer, SOAP fault, HTTP status, garbage, or one
// of the hostile answers of ActionAnswerServer; each optionally delayed), records
// every HTTP request and M-SEARCH it receives in the request log, and watches its
// own SSDP announcements come back on the multicast group so that the simulator
// knows when it has been announced and when its byebyes have gone out. Runs on the
// thread of the default GLib main context.
//
// Several roots may share one context (ShareContext), as many devices behind one
// address do: then the context's owner (SharedContext) hands each root the SSDP
// messages meant for it, and the roots' files share one folder.
//
// A root configured to vanish (DeviceConfig::vanish) goes silent on Vanish, without a
// byebye: its SSDP client stops sending (no announcements, no search answers), and
// its HTTP server either closes every connection and stops listening (kill), or
// takes every request and never answers it (stop). Return makes it answer again, as
// a process resumed after SIGSTOP or started again would, without announcing itself.
// It needs a context of its own.
//
// Hostile modes (DeviceConfig): the description GUPnP builds the device from is the
// plain one, and the one served carries the configuration's hostile texts (URLBase,
// control URLs). A root whose description is answered in a hostile way, or that
// names another LOCATION, announces itself with a resource group of its own (its
// rootdevice, UDN and type USNs, not its services'), and serves its description
// under /generated/ (DescriptionServer); copies of it under fresh UDNs are served
// there too and announced by FreshDevices. These modes need a context of the root's
// own.
#ifndef TEVDS_TESTS_SIM_SIMULATEDROOT_H_
#define TEVDS_TESTS_SIM_SIMULATEDROOT_H_

#include <libgupnp/gupnp.h>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/controlpoint/GObjectRef.h"
#include "tests/sim/DeviceConfig.h"
#include "tests/sim/FreshDevices.h"
#include "tests/sim/RequestLog.h"

class SimulatedRoot {
 public:
  // Serves on `address` of `iface`, spacing its SSDP messages `messageDelayMs` apart.
  // `config` and `log` must outlive the object; `folder` is an existing, empty folder
  // for the description files. `onProgress` is called whenever Announced() or
  // Withdrawn() may have changed.
  SimulatedRoot(const DeviceConfig& config, std::string iface, std::string address,
                guint messageDelayMs, std::string folder, RequestLog* log,
                std::function<void()> onProgress);
  ~SimulatedRoot();
  SimulatedRoot(const SimulatedRoot&) = delete;
  SimulatedRoot& operator=(const SimulatedRoot&) = delete;

  // Serve on `context` (a reference is taken), which other roots of the same address
  // share, instead of on a context of its own, with the description document written
  // as `descriptionFile` into the folder given to the constructor, which the other
  // roots use too. Call before Start.
  void ShareContext(GUPnPContext* context, std::string descriptionFile);

  // Writes the descriptions, creates the context and the device and makes it
  // available (GSSDP then announces it). Returns false with a message in `error`.
  bool Start(std::string* error);
  // Start in two steps: everything but making the device available, and then that.
  // Announce also brings a withdrawn device back (Announced() then waits for its
  // announcements anew).
  bool Prepare(std::string* error);
  void Announce();

  // What the root does with an SSDP message its context received: record a search,
  // or note an announcement of its own coming back.
  void HearSsdpMessage(const char* fromIp, guint fromPort, gint type, SoupMessageHeaders* headers);
  // What the root does with an announcement heard elsewhere (AnnouncementWatch):
  // notes one of its own coming back.
  void NoteAnnouncement(const std::string& fromIp, const std::string& nts, const std::string& usn);
  // The UDNs of the root and of every device embedded in it.
  std::vector<std::string> Udns() const;

  // A context on `address` of `iface` and HTTP port `port` (0: any free one, tried
  // again with a new port when the one drawn is taken), or null with `error` set. Under
  // AddressSanitizer what GSSDP leaks while it sets up stays out of the leak report.
  static GUPnPContext* NewContext(const std::string& iface, const std::string& address, int port,
                                  GError** error);
  // Keeps the sockets of the connections `context` accepts out of the leak report
  // (libsoup leaks them).
  static void IgnoreAcceptedSockets(GUPnPContext* context);

  // Answers the delayed requests still waiting at once, then makes the device
  // unavailable, which sends its byebyes (none after Vanish).
  void Withdraw();

  // Whether the configuration says how the root vanishes, and whether it is gone.
  bool CanVanish() const { return config_.vanish != VanishKind::kNever; }
  bool IsVanished() const { return vanished_; }
  // Goes silent, or answers again (see above); false with a message in `error` when
  // the server cannot listen again.
  void Vanish();
  bool Return(std::string* error);

  // True once an ssdp:alive (Withdrawn: ssdp:byebye after Withdraw) of every
  // resource of the device has come back from the multicast group; Withdrawn also
  // once a vanished root was withdrawn.
  bool Announced() const;
  bool Withdrawn() const;
  // The resources whose announcement has not come back yet, for error messages.
  std::string MissingAnnouncements() const;

  const DeviceConfig& Config() const { return config_; }
  // The description URL it announces (its LOCATION); valid after Start.
  const std::string& Location() const { return location_; }
  const std::string& Address() const { return address_; }

 private:
  struct Endpoint;
  struct PendingAnswer;

  // Whether the root serves under /generated/ (hostile modes), and sets that up.
  bool IsHostile() const;
  bool PrepareHostile(std::string* error);
  // Whether the root announces another LOCATION than GUPnP's own root device.
  bool NamesItsOwnLocation() const;
  void CollectEndpoints(const DeviceConfig& device);
  bool AttachService(Endpoint* endpoint, std::string* error);
  void Defer(Endpoint* endpoint, GUPnPServiceAction* action, SoupServerMessage* message);
  // A request to a vanished root: held unanswered (stop); a killed root has no
  // connections left to carry one.
  void Ignore(SoupServerMessage* message);
  void Finish(PendingAnswer* pending);

  // Whether an HTTP request for `path` is for this root: on a shared context every
  // root hears every request.
  bool OwnsPath(const std::string& path) const;

  static void AnswerAction(const Endpoint& endpoint, GUPnPServiceAction* action);
  static void AnswerRaw(const Endpoint& endpoint, SoupServerMessage* message);

  static void OnSsdpMessage(GSSDPClient* client, const char* fromIp, guint fromPort, gint type,
                            SoupMessageHeaders* headers, gpointer self);
  static void OnRequestStarted(SoupServer* server, SoupServerMessage* message, gpointer unused);
  static void OnRequestRead(SoupServer* server, SoupServerMessage* message, gpointer self);
  static void OnActionInvoked(GUPnPService* service, GUPnPServiceAction* action, gpointer endpoint);
  static void OnControlRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                               GHashTable* query, gpointer endpoint);
  static gboolean OnDelayElapsed(gpointer pending);
  static void OnGeneratedRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                                 GHashTable* query, gpointer self);

  const DeviceConfig& config_;
  const std::string iface_;
  const std::string address_;
  const guint messageDelayMs_;
  const std::string folder_;
  RequestLog* const log_;
  const std::function<void()> onProgress_;

  GObjectRef<GUPnPContext> context_;
  GObjectRef<GUPnPRootDevice> device_;
  std::vector<std::unique_ptr<Endpoint>> endpoints_;
  std::list<PendingAnswer> pending_;
  std::string location_;

  std::set<std::string> expected_;
  std::set<std::string> alive_;
  std::set<std::string> byebye_;
  bool withdrawing_ = false;
  bool shared_ = false;
  std::string descriptionFile_;
  // Hostile modes: the announcements of a root that names its own LOCATION, and its
  // fresh copies.
  GObjectRef<GSSDPResourceGroup> ownAnnouncements_;
  std::unique_ptr<FreshDevices> fresh_;
  bool vanished_ = false;
  std::vector<GObjectRef<SoupServerMessage>> ignored_;
};

#endif  // TEVDS_TESTS_SIM_SIMULATEDROOT_H_
