// CpContexts: the network contexts of one finder, one GUPnPContext per IPv4 address
// of an interface that is up and, when IPv6 is asked for, per IPv6 link-local and
// unique local address (fe80::/10, fc00::/7; and ::1 on loopback), the scopes UPnP
// 1.1 Annex A names for devices; global IPv6 addresses are left out.
//
// For every interface, the contexts come from GUPnP's context manager (UDA 1.0),
// which adds and removes them as addresses and interfaces come and go. An interface
// with several addresses has a context for each, even when they share one network;
// each hears the same SSDP traffic, so each control point of a search loads the same
// descriptions. When the finder is restricted to named interfaces (the "Interfaces"
// setting, see ControlPoint.h), the contexts are made here, for the addresses of those
// interfaces only, and follow their changes (AddressWatch): the manager would open the
// sockets of every address of the host first, and a host with a thousand addresses
// would spend its time reading the same SSDP traffic on each. Every accepted context
// gets:
//   - the HTTP headers of header set A on every request of its session (added when
//     the request is queued);
//   - the SSDP headers of header set B on every SSDP message (gssdp_client headers);
//   - the product in its M-SEARCHes' and its session's User-Agent (UserAgent);
//   - the finder's time-out, in whole seconds, as its session's I/O time-out;
//   - receive buffers for a thousand SSDP answers (SsdpSockets), and a reader that
//     drains its search socket at every turn (SsdpReader).
//
// Observers (the search, pending description fetches) hear of contexts added and
// removed. Destruction: every session is aborted, the SSDP headers are cleared and
// the contexts and the manager are released (contexts live on while device objects
// still hold them).
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPCONTEXTS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPCONTEXTS_H_

#include <libgupnp/gupnp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/AddressWatch.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/HeaderList.h"
#include "components/controlpoint/SsdpReader.h"

class CpContexts {
 public:
  class Observer {
   public:
    virtual void ContextAdded(GUPnPContext* context) = 0;
    virtual void ContextRemoved(GUPnPContext* context) = 0;

   protected:
    ~Observer() = default;
  };

  // `interfaces`: the interface names to use, empty for every interface; `ipv6`:
  // IPv6 addresses too.
  CpContexts(std::vector<std::string> interfaces, bool ipv6,
             std::shared_ptr<HeaderList> httpHeaders, std::shared_ptr<HeaderList> ssdpHeaders,
             unsigned timeoutSeconds);
  ~CpContexts();
  CpContexts(const CpContexts&) = delete;
  CpContexts& operator=(const CpContexts&) = delete;

  // Creates the context manager, or the contexts of the named interfaces and their
  // watch; further contexts are then announced from the loop.
  void Start();

  void AddObserver(Observer* observer);
  void RemoveObserver(Observer* observer);

  // The contexts accepted so far.
  std::vector<GUPnPContext*> All() const;
  // The context whose network holds the IP address `host`; null when there is none
  // (yet).
  GUPnPContext* ForHost(const std::string& host) const;

  // The reader of the search socket of `context`, an accepted context; null for
  // another.
  const SsdpReader* ReaderOf(GUPnPContext* context) const;

  // Whether the network of `context` holds the IP address `host` (false for a name
  // or an unparsable text, and for a zone that names another interface).
  static bool NetworkHolds(GUPnPContext* context, const std::string& host);

  // Sends the current headers of set B from now on.
  void ApplySsdpHeaders();
  // Sets the I/O time-out of every session.
  void SetTimeoutSeconds(unsigned seconds);

  // Makes `session` send the headers of `httpHeaders` with every request, for as long
  // as the session lives.
  static void PrepareSession(SoupSession* session, std::shared_ptr<HeaderList> httpHeaders);

 private:
  static void OnAvailable(GUPnPContextManager* manager, GUPnPContext* context, gpointer self);
  static void OnUnavailable(GUPnPContextManager* manager, GUPnPContext* context, gpointer self);
  bool IsWanted(GUPnPContext* context) const;
  // Makes the contexts of the named interfaces match their addresses as they are now.
  void FollowAddresses();
  void Add(GUPnPContext* context);
  void Remove(GUPnPContext* context);
  void ApplySsdpHeaders(GUPnPContext* context);

  std::vector<std::string> interfaces_;
  bool ipv6_;
  std::shared_ptr<HeaderList> httpHeaders_;
  std::shared_ptr<HeaderList> ssdpHeaders_;
  unsigned timeoutSeconds_;
  GObjectRef<GUPnPContextManager> manager_;
  std::unique_ptr<AddressWatch> addressWatch_;
  std::vector<GObjectRef<GUPnPContext>> contexts_;
  std::map<GUPnPContext*, std::unique_ptr<SsdpReader>> readers_;
  std::vector<Observer*> observers_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPCONTEXTS_H_
