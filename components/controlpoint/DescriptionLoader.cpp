#include "components/controlpoint/DescriptionLoader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceRequest.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

// How long, and how many, outcomes are kept for the same URL asked for again.
constexpr gint64 RecentMicroseconds = 3 * G_USEC_PER_SEC;
constexpr size_t RecentOutcomes = 32;

}  // namespace

class DescriptionLoader::Waiter {
 public:
  Callback done;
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

  bool running = false;
  bool finished = false;
  std::shared_ptr<DeviceRequest> request;
};

DescriptionLoader::DescriptionLoader(const ComponentLimits& limits,
                                     std::shared_ptr<HeaderList> httpHeaders,
                                     unsigned timeoutMilliseconds)
    : limits_(limits), timeoutMilliseconds_(timeoutMilliseconds) {
  // libsoup's own limits stay above ours, so that it never queues a request itself;
  // idle connections it keeps for reuse count towards them.
  session_ = GObjectRef<SoupSession>::Adopt(soup_session_new_with_options(
      "max-conns", static_cast<int>(2 * limits_.parallelFetches), "max-conns-per-host",
      static_cast<int>(limits_.fetchesPerHost + 1), nullptr));
  CpContexts::PrepareSession(session_.Get(), std::move(httpHeaders));
}

DescriptionLoader::~DescriptionLoader() {
  std::map<std::string, std::shared_ptr<Fetch>> fetches;
  fetches.swap(fetches_);
  for (auto& entry : fetches) {
    const std::shared_ptr<Fetch>& fetch = entry.second;
    fetch->loader = nullptr;
    fetch->waiters.clear();
    if (fetch->running) Finish(fetch, DeviceErrors::Unreachable("the finder was released"));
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
  if (waiting.waiting.empty()) turns_.push_back(source);
  waiting.waiting.push_back(fetch);
  Pump();
  return waiter;
}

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

void DescriptionLoader::SetTimeout(unsigned milliseconds) { timeoutMilliseconds_ = milliseconds; }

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
  while (!recent_.empty() && recent_.front().until <= now) {
    recentBytes_ -= recent_.front().body->size();
    recent_.pop_front();
  }
  auto found = std::find_if(recent_.begin(), recent_.end(),
                            [&url](const Recent& recent) { return recent.url == url; });
  if (found == recent_.end()) return false;
  std::vector<const void*>& had = found->contexts;
  if (std::find(had.begin(), had.end(), context) != had.end()) {
    recentBytes_ -= found->body->size();
    recent_.erase(found);
    return false;
  }
  had.push_back(context);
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
  recentBytes_ += body->size();
  recent_.push_back(Recent{url, error, std::move(body), g_get_monotonic_time() + RecentMicroseconds,
                           std::move(contexts)});
  while (recent_.size() > RecentOutcomes || recentBytes_ > mostBytes) {
    recentBytes_ -= recent_.front().body->size();
    recent_.pop_front();
  }
}

void DescriptionLoader::Pump() {
  bool started = true;
  while (started && running_ < limits_.parallelFetches) {
    started = false;
    for (size_t turn = turns_.size(); turn > 0 && running_ < limits_.parallelFetches; --turn) {
      std::string source = std::move(turns_.front());
      turns_.pop_front();
      if (StartNextOf(source)) started = true;
      auto known = sources_.find(source);
      if (known != sources_.end() && !known->second.waiting.empty()) turns_.push_back(source);
    }
  }
}

bool DescriptionLoader::StartNextOf(const std::string& source) {
  auto known = sources_.find(source);
  if (known == sources_.end() || known->second.running >= limits_.fetchesPerSource) return false;
  auto& waiting = known->second.waiting;
  for (auto next = waiting.begin(); next != waiting.end(); ++next) {
    if (runningByHost_[(*next)->host] >= limits_.fetchesPerHost) continue;
    std::shared_ptr<Fetch> fetch = *next;
    waiting.erase(next);
    Start(fetch);
    return true;
  }
  return false;
}

void DescriptionLoader::Start(const std::shared_ptr<Fetch>& fetch) {
  fetch->running = true;
  ++running_;
  ++runningByHost_[fetch->host];
  ++sources_[fetch->source].running;
  DeviceRequest::Message message;
  message.url = fetch->url;
  DeviceRequest::Bounds bounds;
  bounds.maxBodyBytes = limits_.maxDescriptionBytes;
  bounds.deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMilliseconds_) * 1000;
  // The body of an error status is never read.
  bounds.readsBody = [](unsigned status) { return SOUP_STATUS_IS_SUCCESSFUL(status); };
  bounds.what = "the description";
  std::weak_ptr<Fetch> weak = fetch;
  fetch->request = DeviceRequest::Start(
      session_.Get(), fetch->context.Get(), message, bounds, [weak](DeviceRequest::Answer answer) {
        std::shared_ptr<Fetch> held = weak.lock();
        if (!held) return;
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
  if (fetch->running) {
    --running_;
    auto host = runningByHost_.find(fetch->host);
    if (host != runningByHost_.end() && --host->second == 0) runningByHost_.erase(host);
    if (source != sources_.end()) --source->second.running;
  } else if (source != sources_.end()) {
    auto& waiting = source->second.waiting;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), fetch), waiting.end());
  }
  if (source != sources_.end() && source->second.waiting.empty() && source->second.running == 0) {
    sources_.erase(source);
  }
  fetch->loader = nullptr;
}

void DescriptionLoader::Abandon(const std::shared_ptr<Fetch>& fetch) {
  if (fetch->running) {
    Finish(fetch, DeviceErrors::Unreachable("no one waits for the description"));
    return;
  }
  Forget(fetch);
}

void DescriptionLoader::Finish(const std::shared_ptr<Fetch>& fetch, const CpError& error,
                               std::string body) {
  if (fetch->finished) return;
  fetch->finished = true;
  std::shared_ptr<Fetch> keep = fetch;
  if (fetch->request) {
    fetch->request->Cancel();
    fetch->request.reset();
  }
  std::vector<Ticket> waiters;
  waiters.swap(fetch->waiters);
  auto outcome = std::make_shared<std::string>();
  if (SUCCEEDED(error.code)) outcome->swap(body);
  if (DescriptionLoader* loader = fetch->loader) {
    loader->Forget(keep);
    // A fetch no one waited for any more is not an outcome of the URL.
    if (!waiters.empty()) loader->Remember(fetch->url, error, outcome, fetch->contexts);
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
