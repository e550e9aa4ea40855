/*
 * Runs each description load through a queue, a connection and a request, and shares its outcome
 * among those who asked for the URL. Load answers from a recent outcome, joins a fetch of the same
 * URL, or queues a new fetch under its source. Pump then moves fetches on: StartNextOf picks one,
 * Connect opens its connection, Connected queues it by trust and Send makes the request. Finish
 * ends a fetch that has left the queue: it gives back the places, keeps the outcome, pumps again
 * and then calls the waiters. The phase of a fetch must agree with the counters, because Forget
 * decides by it what to give back.
 */
#include "components/controlpoint/DescriptionLoader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceRequest.h"
#include "components/controlpoint/DeviceUrl.h"
#include "components/controlpoint/HostConnect.h"

namespace {

// How long, and how many, outcomes are kept for the same URL asked for again.
constexpr gint64 RecentMicroseconds = 3 * G_USEC_PER_SEC;
constexpr size_t RecentOutcomes = 32;

}  // namespace

// One caller's claim on an outcome. `over` is set before `done` is called and also by Cancel, so
// the callback runs at most once.
class DescriptionLoader::Waiter {
 public:
  Callback done;
  // Weak, because the fetch holds its waiters: a strong pointer would form a cycle. It stays empty
  // for a waiter answered from a recent outcome.
  std::weak_ptr<Fetch> fetch;
  bool over = false;
};

struct DescriptionLoader::Fetch {
  // Null once the fetch is no longer the loader's (finished, or the loader is gone).
  DescriptionLoader* loader = nullptr;
  std::string url;
  std::string host;
  std::string source;
  GObjectRef<GUPnPContext> context;
  std::vector<Ticket> waiters;
  // The contexts of the waiters, for Remember.
  std::vector<const void*> contexts;

  // kConnecting and kConnected both take a place in connecting_, kSending takes one in sending_,
  // and kWaiting takes none.
  enum class Phase { kWaiting, kConnecting, kConnected, kSending };
  Phase phase = Phase::kWaiting;
  bool finished = false;
  bool InFlight() const { return phase != Phase::kWaiting; }
  // When the whole fetch ends, counted from the start of its connecting; the timer
  // fires then, or sooner while the fetch is connecting.
  gint64 deadline = 0;
  // Owned reference, set by Connect and released by Finish; null while the fetch is queued.
  GSource* timer = nullptr;
  std::unique_ptr<HostConnect> connect;
  std::shared_ptr<DeviceRequest> request;
};

// With parallelConnects 8 and parallelFetches 4, at most 12 fetches are in flight, while the
// session allows 8 + 2 * 4 = 16 connections.
DescriptionLoader::DescriptionLoader(const ComponentLimits& limits,
                                     std::shared_ptr<HeaderList> httpHeaders,
                                     unsigned timeoutMilliseconds)
    : limits_(limits), timeoutMilliseconds_(timeoutMilliseconds), trust_(limits.maxDevices) {
  // libsoup's own limits stay above ours, so that it never queues a request itself;
  // idle connections it keeps for reuse count towards them.
  session_ = GObjectRef<SoupSession>::Adopt(soup_session_new_with_options(
      "max-conns", static_cast<int>(limits_.parallelConnects + 2 * limits_.parallelFetches),
      "max-conns-per-host", static_cast<int>(limits_.fetchesPerHost + 1), nullptr));
  CpContexts::PrepareSession(session_.Get(), std::move(httpHeaders));
}

// Clearing `loader` and the waiters first makes Finish do nothing but stop the timer, the
// connection and the request: no bookkeeping on a dying loader and no callbacks. Fetches still
// queued have none of these to stop.
DescriptionLoader::~DescriptionLoader() {
  std::map<std::string, std::shared_ptr<Fetch>> fetches;
  fetches.swap(fetches_);
  for (auto& entry : fetches) {
    const std::shared_ptr<Fetch>& fetch = entry.second;
    fetch->loader = nullptr;
    fetch->waiters.clear();
    if (fetch->InFlight()) Finish(fetch, DeviceErrors::Unreachable("the finder was released"));
  }
  soup_session_abort(session_.Get());
}

DescriptionLoader::Ticket DescriptionLoader::Load(const std::string& url, const std::string& source,
                                                  GUPnPContext* context, Callback done) {
  auto waiter = std::make_shared<Waiter>();
  waiter->done = std::move(done);
  if (AnswerFromRecent(url, context, waiter)) return waiter;
  auto known = fetches_.find(url);
  if (known != fetches_.end()) {
    // A joining caller takes no place in its own source's queue, and the fetch keeps the source
    // and context it was created with.
    known->second->waiters.push_back(waiter);
    known->second->contexts.push_back(context);
    waiter->fetch = known->second;
    return waiter;
  }
  Source& waiting = sources_[source];
  if (waiting.waiting.size() >= limits_.queuedFetchesPerSource) return Ticket();
  auto fetch = std::make_shared<Fetch>();
  fetch->loader = this;
  fetch->url = url;
  fetch->host = DeviceUrl::HostOf(url);
  fetch->source = source;
  fetch->context = GObjectRef<GUPnPContext>::Share(context);
  fetch->contexts.push_back(context);
  fetch->waiters.push_back(waiter);
  waiter->fetch = fetch;
  fetches_[url] = fetch;
  // Taken before the push: a source whose queue already holds a fetch has joined the turns before
  // and must not join twice.
  const bool joins = waiting.waiting.empty();
  waiting.waiting.push_back(fetch);
  // Comes after the push, since TrustOf reads the queue; with an empty queue the source would rank
  // as kDoubtful.
  if (joins) turns_.Join(source, TrustOf(source));
  Pump();
  return waiter;
}

// Static, as a ticket may outlive the loader, which is reached through the fetch. Cancelling a
// ticket from inside its own callback does nothing, because `over` is already set by then.
void DescriptionLoader::Cancel(const Ticket& ticket) {
  if (!ticket || ticket->over) return;
  ticket->over = true;
  ticket->done = nullptr;
  std::shared_ptr<Fetch> fetch = ticket->fetch.lock();
  if (!fetch || fetch->finished) return;
  auto& waiters = fetch->waiters;
  waiters.erase(std::remove(waiters.begin(), waiters.end(), ticket), waiters.end());
  if (waiters.empty() && fetch->loader != nullptr) fetch->loader->Abandon(fetch);
}

// Connect reads the value, so fetches still queued get the new time-out too, while those already
// connecting keep their deadline.
void DescriptionLoader::SetTimeout(unsigned milliseconds) { timeoutMilliseconds_ = milliseconds; }

void DescriptionLoader::SetLoadObserver(std::function<void(const std::string& url)> observer) {
  loadObserver_ = std::move(observer);
}

namespace {

// A recent outcome on its way to a waiter.
struct Delivery {
  DescriptionLoader::Ticket waiter;
  CpError error;
  std::shared_ptr<const std::string> body;
};

}  // namespace

bool DescriptionLoader::AnswerFromRecent(const std::string& url, const void* context,
                                         const Ticket& ticket) {
  const gint64 now = g_get_monotonic_time();
  // Outcomes are appended with the same lifetime, so the oldest expires first and checking the
  // front is enough.
  while (!recent_.empty() && recent_.front().until <= now) {
    recentBytes_ -= recent_.front().body->size();
    recent_.pop_front();
  }
  auto found = std::find_if(recent_.begin(), recent_.end(),
                            [&url](const Recent& recent) { return recent.url == url; });
  if (found == recent_.end()) return false;
  std::vector<const void*>& had = found->contexts;
  // A context that had this outcome wants a fresh one. If A loads the URL and B asks one second
  // later, B gets the kept outcome; if A asks again after that, the entry is dropped and a new
  // fetch starts. Dropping it also keeps at most one entry per URL.
  if (std::find(had.begin(), had.end(), context) != had.end()) {
    recentBytes_ -= found->body->size();
    recent_.erase(found);
    return false;
  }
  had.push_back(context);
  // Delivered from an idle source so that `done` runs after Load has returned the ticket. The
  // delivery shares the body, so the entry may leave recent_ before the loop gets to it.
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* delivery = static_cast<Delivery*>(data);
        Waiter& waiter = *delivery->waiter;
        if (!waiter.over) {
          waiter.over = true;
          Callback done = std::move(waiter.done);
          if (done) done(delivery->error, *delivery->body);
        }
        return G_SOURCE_REMOVE;
      },
      new Delivery{ticket, found->error, found->body},
      [](gpointer data) { delete static_cast<Delivery*>(data); });
  g_source_attach(source, g_main_context_get_thread_default());
  g_source_unref(source);
  return true;
}

void DescriptionLoader::Remember(const std::string& url, const CpError& error,
                                 std::shared_ptr<const std::string> body,
                                 std::vector<const void*> contexts) {
  // At most a few descriptions' worth of bytes are kept.
  const size_t mostBytes = 4 * limits_.maxDescriptionBytes;
  // recentBytes_ is the sum of the body sizes in recent_; the size is added here, before `body` is
  // moved away.
  recentBytes_ += body->size();
  recent_.push_back(Recent{url, error, std::move(body), g_get_monotonic_time() + RecentMicroseconds,
                           std::move(contexts)});
  // The oldest go first. With maxDescriptionBytes 100, four full bodies make 400 and stay; a fifth
  // makes 500 and pushes out one. Failures have empty bodies and count only towards the number of
  // entries.
  while (recent_.size() > RecentOutcomes || recentBytes_ > mostBytes) {
    recentBytes_ -= recent_.front().body->size();
    recent_.pop_front();
  }
}

void DescriptionLoader::Pump() {
  // The groups are walked from most to least trusted, and each Send moves a place from connecting_
  // to sending_, so the loop ends when the transfers are used up or no connected fetch is left.
  auto send = [this] {
    for (auto& group : connected_) {
      while (!group.empty() && sending_ < limits_.parallelFetches) {
        std::shared_ptr<Fetch> fetch = std::move(group.front());
        group.pop_front();
        Send(fetch);
      }
    }
  };
  // Sending first frees places to connect; a fetch that needs no connecting is
  // connected at once.
  send();
  turns_.Serve([this](const std::string& source) { return TrustOf(source); },
               [this] { return connecting_ < limits_.parallelConnects; },
               [this](const std::string& source) {
                 FetchTurns::Turn turn;
                 turn.started = StartNextOf(source);
                 // Looked up again after StartNextOf, which may have taken the last waiting fetch.
                 // A source that Forget has erased counts as having none waiting, which is how the
                 // turns learn of it.
                 auto known = sources_.find(source);
                 turn.waiting = known != sources_.end() && !known->second.waiting.empty();
                 return turn;
               });
  // Picks up fetches for which HostConnect::Start returned nothing: Connect has queued them as
  // connected without a pump of its own.
  send();
}

void DescriptionLoader::NoteOutcome(const Fetch& fetch, bool loaded) {
  if (!loaded) {
    trust_.Failed(fetch.source, fetch.host);
    return;
  }
  // Recorded before Promote, so that TrustOf already sees the better standing.
  trust_.Loaded(fetch.source, fetch.host);
  // Its source's other fetches no longer wait behind those of less trusted ones.
  if (sources_.count(fetch.source) != 0) turns_.Promote(fetch.source, TrustOf(fetch.source));
}

DescriptionLoader::Trust DescriptionLoader::TrustOf(const std::string& source,
                                                    const std::string& host) const {
  return source.empty() ? Trust::kTrusted : trust_.Of(source, host);
}

// A smaller Trust value means more trusted, hence std::min: waiting fetches ranked kDoubtful, kNew
// and kTrusted make the source kTrusted.
DescriptionLoader::Trust DescriptionLoader::TrustOf(const std::string& source) const {
  Trust best = Trust::kDoubtful;
  auto known = sources_.find(source);
  if (known == sources_.end()) return best;
  for (const std::shared_ptr<Fetch>& fetch : known->second.waiting) {
    best = std::min(best, TrustOf(source, fetch->host));
  }
  return best;
}

bool DescriptionLoader::StartNextOf(const std::string& source) {
  auto known = sources_.find(source);
  if (known == sources_.end() || known->second.running >= limits_.fetchesPerSource) return false;
  // The oldest of the most trusted fetches whose host has room.
  auto& waiting = known->second.waiting;
  auto chosen = waiting.end();
  Trust best = Trust::kDoubtful;
  for (auto next = waiting.begin(); next != waiting.end(); ++next) {
    auto host = runningByHost_.find((*next)->host);
    // A full host is skipped, not waited for, so a later fetch of the same source to another host
    // can still start.
    if (host != runningByHost_.end() && host->second >= limits_.fetchesPerHost) continue;
    const Trust trust = TrustOf(source, (*next)->host);
    // The first candidate is taken whatever its trust, otherwise a kDoubtful one could not be
    // chosen. After that the strict comparison keeps the oldest among equals: of kDoubtful, kNew,
    // kNew the second is taken.
    if (chosen == waiting.end() || trust < best) {
      chosen = next;
      best = trust;
    }
  }
  if (chosen == waiting.end()) return false;
  std::shared_ptr<Fetch> fetch = *chosen;
  waiting.erase(chosen);
  Connect(fetch);
  return true;
}

void DescriptionLoader::Connect(const std::shared_ptr<Fetch>& fetch) {
  // The phase and the three counters change together, before anything that could end the fetch is
  // started, so Forget finds them in step.
  fetch->phase = Fetch::Phase::kConnecting;
  ++connecting_;
  ++runningByHost_[fetch->host];
  ++sources_[fetch->source].running;
  std::weak_ptr<Fetch> weak = fetch;
  const gint64 now = g_get_monotonic_time();
  // Milliseconds to microseconds: 5000 becomes 5000000. The cast comes before the multiplication,
  // which in 32 bits would wrap from 4294968 ms on.
  fetch->deadline = now + static_cast<gint64>(timeoutMilliseconds_) * 1000;
  // A source and host never heard of get a short while to accept the connection: a
  // made-up one fails soon, and is tried again later with the whole time-out, as a
  // slow real one then is too.
  const bool isNew = TrustOf(fetch->source, fetch->host) == Trust::kNew;
  // Capped by the deadline: with a time-out of 2000 ms and connectMilliseconds 3000, a new host
  // gets 2000 ms.
  const gint64 connectBy =
      std::min(fetch->deadline, now + static_cast<gint64>(limits_.connectMilliseconds) * 1000);
  fetch->timer = g_timeout_source_new(0);
  // The absolute ready time replaces the zero interval, which would fire at once.
  g_source_set_ready_time(fetch->timer, isNew ? connectBy : fetch->deadline);
  g_source_set_callback(
      fetch->timer,
      [](gpointer data) -> gboolean {
        std::shared_ptr<Fetch> held = static_cast<std::weak_ptr<Fetch>*>(data)->lock();
        if (!held) return G_SOURCE_REMOVE;
        Finish(held,
               DeviceErrors::Unreachable(held->phase == Fetch::Phase::kConnecting
                                             ? "the device did not accept a connection in time"
                                             : "the device did not answer in time"));
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Fetch>(weak),
      [](gpointer data) { delete static_cast<std::weak_ptr<Fetch>*>(data); });
  g_source_attach(fetch->timer, g_main_context_get_thread_default());
  fetch->connect =
      HostConnect::Start(session_.Get(), fetch->context.Get(), fetch->url, [weak](CpError error) {
        std::shared_ptr<Fetch> held = weak.lock();
        if (!held || held->finished) return;
        if (FAILED(error.code)) {
          Finish(held, error);
          return;
        }
        // Connected merely queues the fetch; the pump sends it if a transfer is free.
        if (DescriptionLoader* loader = held->loader) {
          loader->Connected(held);
          loader->Pump();
        }
      });
  // No connection can be made for the URL: the request tells why.
  if (!fetch->connect) Connected(fetch);
}

void DescriptionLoader::Connected(const std::shared_ptr<Fetch>& fetch) {
  // Moves a timer that was set to the shorter connecting time on to the end of the whole fetch.
  g_source_set_ready_time(fetch->timer, fetch->deadline);
  fetch->phase = Fetch::Phase::kConnected;
  // The group is chosen by the trust at this moment and is not changed later, which is why Forget
  // searches every group.
  connected_[static_cast<int>(TrustOf(fetch->source, fetch->host))].push_back(fetch);
}

void DescriptionLoader::Send(const std::shared_ptr<Fetch>& fetch) {
  fetch->phase = Fetch::Phase::kSending;
  // The fetch gives up its connecting place for a sending one. Its caller has already taken it out
  // of connected_, which matches the new phase.
  fetch->connect.reset();
  --connecting_;
  ++sending_;
  DeviceRequest::Message message;
  message.url = fetch->url;
  DeviceRequest::Bounds bounds;
  bounds.maxBodyBytes = limits_.maxDescriptionBytes;
  // The fetch's own deadline ends it; the request's is only a guard, never sooner.
  bounds.deadline = fetch->deadline;
  // The body of an error status is never read.
  bounds.readsBody = [](unsigned status) { return SOUP_STATUS_IS_SUCCESSFUL(status); };
  bounds.what = "the description";
  std::weak_ptr<Fetch> weak = fetch;
  fetch->request = DeviceRequest::Start(
      session_.Get(), fetch->context.Get(), message, bounds, [weak](DeviceRequest::Answer answer) {
        std::shared_ptr<Fetch> held = weak.lock();
        if (!held) return;
        // An answer with an error status arrives as a successful request; a 404 is turned into a
        // failure here, so Finish has one error to judge by.
        if (SUCCEEDED(answer.error.code) && !SOUP_STATUS_IS_SUCCESSFUL(answer.status)) {
          answer.error = DeviceErrors::HttpStatus(answer.status);
        }
        Finish(held, answer.error, std::move(answer.body));
      });
}

void DescriptionLoader::Forget(const std::shared_ptr<Fetch>& fetch) {
  auto known = fetches_.find(fetch->url);
  if (known != fetches_.end() && known->second == fetch) fetches_.erase(known);
  auto source = sources_.find(fetch->source);
  if (fetch->InFlight()) {
    if (fetch->phase == Fetch::Phase::kSending) {
      --sending_;
    } else {
      --connecting_;
    }
    if (fetch->phase == Fetch::Phase::kConnected) {
      for (auto& group : connected_)
        group.erase(std::remove(group.begin(), group.end(), fetch), group.end());
    }
    // Entries are erased at zero, so the map holds just the hosts with fetches in flight.
    auto host = runningByHost_.find(fetch->host);
    if (host != runningByHost_.end() && --host->second == 0) runningByHost_.erase(host);
    if (source != sources_.end()) --source->second.running;
  } else if (source != sources_.end()) {
    auto& waiting = source->second.waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), fetch), waiting.end());
  }
  // The entry must outlast its running fetches, since it carries their count against
  // fetchesPerSource.
  if (source != sources_.end() && source->second.waiting.empty() && source->second.running == 0) {
    sources_.erase(source);
  }
  fetch->loader = nullptr;
}

void DescriptionLoader::Abandon(const std::shared_ptr<Fetch>& fetch) {
  // In flight, the fetch holds places that Finish gives back and pumps for. A queued one holds
  // none, so forgetting it is enough.
  if (fetch->InFlight()) {
    Finish(fetch, DeviceErrors::Unreachable("no one waits for the description"));
    return;
  }
  Forget(fetch);
}

void DescriptionLoader::Finish(const std::shared_ptr<Fetch>& fetch, const CpError& error,
                               std::string body) {
  if (fetch->finished) return;
  // Set before anything is stopped, so that a nested call for the same fetch returns at the check
  // above.
  fetch->finished = true;
  // The caller's reference may be to a pointer that Forget erases; this copy keeps the fetch alive
  // to the end.
  std::shared_ptr<Fetch> keep = fetch;
  if (fetch->timer != nullptr) {
    g_source_destroy(fetch->timer);
    g_source_unref(fetch->timer);
    fetch->timer = nullptr;
  }
  fetch->connect.reset();
  if (fetch->request) {
    fetch->request->Cancel();
    fetch->request.reset();
  }
  std::vector<Ticket> waiters;
  waiters.swap(fetch->waiters);
  // One string shared by the kept outcome and the waiters, so the body is not copied; it stays
  // empty on failure.
  auto outcome = std::make_shared<std::string>();
  if (SUCCEEDED(error.code)) outcome->swap(body);
  if (DescriptionLoader* loader = fetch->loader) {
    // Comes before Forget, which may erase the source's entry. An abandoned fetch says nothing
    // about its host and leaves the trust as it was.
    if (!waiters.empty()) loader->NoteOutcome(*fetch, SUCCEEDED(error.code));
    loader->Forget(keep);
    // A fetch no one waited for any more is not an outcome of the URL.
    if (!waiters.empty()) loader->Remember(fetch->url, error, outcome, fetch->contexts);
    if (SUCCEEDED(error.code) && loader->loadObserver_) loader->loadObserver_(fetch->url);
    // The last use of the loader: the callbacks below work on local data alone.
    loader->Pump();
  }
  // A callback may cancel the others' tickets, or destroy the loader.
  for (const Ticket& waiter : waiters) {
    if (waiter->over) continue;
    waiter->over = true;
    Callback done = std::move(waiter->done);
    if (done) done(error, *outcome);
  }
}
