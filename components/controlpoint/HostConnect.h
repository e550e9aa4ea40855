// HostConnect: opens the connection to the host of a URL on an HTTP session ahead of
// the request (libsoup's preconnect): once it is up the session keeps it idle, and
// the next request to that host on the session takes it and starts at once. So a
// caller can tell the wait for a host that may never answer (a made-up address whose
// owner does not answer ARP, a host that drops SYNs) apart from the transfer that
// follows, and bound each on its own.
//
// The URL is rewritten as every request to a device is (gupnp_context_rewrite_uri:
// the scope of a link-local address). Start returns null when no request can be made
// of the URL; the request itself will then fail as it would have. Otherwise `done`
// is called once, from the loop, with S_OK when the connection is up (or the session
// has one idle for the host already) and CP_E_UNREACHABLE when it failed, unless
// the object is destroyed first, which stops the connecting.
//
// Component thread only. It sets no time limit of its own.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_HOSTCONNECT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_HOSTCONNECT_H_

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>

#include "components/controlpoint/ErrorObjects.h"

class HostConnect {
 public:
  using Done = std::function<void(const CpError& error)>;

  static std::unique_ptr<HostConnect> Start(SoupSession* session, GUPnPContext* context,
                                            const std::string& url, Done done);
  ~HostConnect();
  HostConnect(const HostConnect&) = delete;
  HostConnect& operator=(const HostConnect&) = delete;

 private:
  struct Pending;
  explicit HostConnect(Pending* pending) : pending_(pending) {}
  static void OnConnected(GObject* session, GAsyncResult* result, gpointer pending);

  // Owned by the operation in flight; outlives this object until it completes.
  Pending* pending_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_HOSTCONNECT_H_
