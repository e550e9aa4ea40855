// DescriptionLoader: the finder's GETs of description documents, each bounded in size
// and time, scheduled so that slow or hostile hosts cannot take every connection.
//
// Every description the finder loads, for its search and for FetchDevice, comes
// through here, on an HTTP session of the loader's own (so a tarpit never holds a
// connection that action calls need):
//   - a fetch first connects to its host (HostConnect), then sends its request on
//     that connection as one DeviceRequest, bounded as every request to a device
//     is; the whole fetch ends at the loader's time-out after it started
//     connecting, however slowly the device sends (CP_E_UNREACHABLE); an error
//     status fails at once (CP_E_HTTP_STATUS) and its body is never read; a body
//     larger than maxDescriptionBytes, counted as it is decoded, fails
//     (CP_E_BAD_RESPONSE) as soon as the length or the bytes read tell so; a
//     redirect is followed only to a URL on the device's own network (its refused
//     status, a 3xx, fails the fetch like any other error status);
//   - at most parallelFetches send and read at once, and parallelConnects more wait
//     for their connection to come up (or, connected, for their turn to send): a
//     host that never answers (a made-up address, whose owner the network asks
//     for in vain) costs a connection attempt, not one of the few transfers; a
//     fetch for a source and host of which no fetch ended yet fails when its
//     connection is not up within connectMilliseconds; fetchesPerHost fetches in
//     flight go to one host and fetchesPerSource are for one source (the SSDP
//     sender that named the URL), in either phase; the others wait in a queue per
//     source, at most queuedFetchesPerSource long;
//   - the sources take turns in the order of their trust (FetchTurns): those whose
//     source or host loaded a description last time first, new ones next, those
//     that failed last time last (FetchTrust); the empty source, the host's own
//     requests, is always served first; connected fetches send in the same order;
//   - a URL asked for while it is waiting or being fetched joins that fetch, and one
//     asked for within three seconds of its fetch for another context gets that
//     fetch's outcome (the control points of a host's several addresses all load
//     what they hear); asked for again for a context that had it, or later, it is
//     fetched afresh.
// The URLs are checked by the callers (DeviceUrl).
//
// Component thread only. Callbacks run on it from the loop, never inside Load. The
// loader may be destroyed at any time, also from inside a callback; waiting and
// running fetches then end without calling back.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONLOADER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONLOADER_H_

#include <libgupnp/gupnp.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/FetchTrust.h"
#include "components/controlpoint/FetchTurns.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/HeaderList.h"

class DescriptionLoader {
 public:
  // The outcome of a load: `error.code` S_OK with the whole document in `body`, or a
  // failure (`body` empty).
  using Callback = std::function<void(const CpError& error, const std::string& body)>;
  class Waiter;
  // A load in progress; Cancel it, or let the callback run. Empty when the load was
  // refused because its source has too many waiting.
  using Ticket = std::shared_ptr<Waiter>;

  DescriptionLoader(const ComponentLimits& limits, std::shared_ptr<HeaderList> httpHeaders,
                    unsigned timeoutMilliseconds);
  ~DescriptionLoader();
  DescriptionLoader(const DescriptionLoader&) = delete;
  DescriptionLoader& operator=(const DescriptionLoader&) = delete;

  // Loads `url` for `source` as heard on `context` (its session's user agent is sent);
  // `done` is called once, later, unless the ticket is cancelled first.
  Ticket Load(const std::string& url, const std::string& source, GUPnPContext* context,
              Callback done);
  // The callback of `ticket` will not be called; a fetch no one waits for any more
  // ends. Safe for an empty or finished ticket.
  static void Cancel(const Ticket& ticket);

  // The time-out of fetches started from now on.
  void SetTimeout(unsigned milliseconds);
  // `observer` (empty: none) is told the URL of every description loaded from now on,
  // before the waiters hear of it; it must not call the loader.
  void SetLoadObserver(std::function<void(const std::string& url)> observer);

 private:
  struct Fetch;
  struct Source {
    std::deque<std::shared_ptr<Fetch>> waiting;
    unsigned running = 0;
  };
  using Trust = FetchTrust::Trust;

  // An outcome kept for those who ask for its URL again soon.
  struct Recent {
    std::string url;
    CpError error;
    std::shared_ptr<const std::string> body;
    gint64 until;
    // The contexts that had this outcome (compared, never used).
    std::vector<const void*> contexts;
  };

  // Hands `ticket` the outcome of a recent fetch of `url` that `context` did not have
  // yet, from the loop; false when there is none.
  bool AnswerFromRecent(const std::string& url, const void* context, const Ticket& ticket);
  void Remember(const std::string& url, const CpError& error,
                std::shared_ptr<const std::string> body, std::vector<const void*> contexts);
  void Pump();
  // Remembers how `fetch` ended, for the order of the fetches that follow.
  void NoteOutcome(const Fetch& fetch, bool loaded);
  // The trust of a fetch of `source` from `host`, and of `source`: that of the most
  // trusted of its waiting fetches.
  Trust TrustOf(const std::string& source, const std::string& host) const;
  Trust TrustOf(const std::string& source) const;
  bool StartNextOf(const std::string& source);
  // The phases of a fetch in flight: connecting, connected (waiting to send), sending.
  void Connect(const std::shared_ptr<Fetch>& fetch);
  void Connected(const std::shared_ptr<Fetch>& fetch);
  void Send(const std::shared_ptr<Fetch>& fetch);
  void Forget(const std::shared_ptr<Fetch>& fetch);
  void Abandon(const std::shared_ptr<Fetch>& fetch);

  // Ends `fetch` with `error`, or with the document `body`, and tells its waiters.
  static void Finish(const std::shared_ptr<Fetch>& fetch, const CpError& error,
                     std::string body = std::string());

  const ComponentLimits limits_;
  unsigned timeoutMilliseconds_;
  std::function<void(const std::string& url)> loadObserver_;
  GObjectRef<SoupSession> session_;
  // Waiting and running fetches by URL.
  std::map<std::string, std::shared_ptr<Fetch>> fetches_;
  std::map<std::string, Source> sources_;
  // Sources with waiting fetches, in the order they are served.
  FetchTurns turns_;
  FetchTrust trust_;
  // Connected fetches waiting for their turn to send, by trust, oldest first.
  std::deque<std::shared_ptr<Fetch>> connected_[3];
  std::map<std::string, unsigned> runningByHost_;
  // Fetches connecting or connected, and sending.
  unsigned connecting_ = 0;
  unsigned sending_ = 0;
  std::deque<Recent> recent_;  // oldest first
  size_t recentBytes_ = 0;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONLOADER_H_
