#include "components/controlpoint/DescriptionLoader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

// Bytes asked for by each read of a body.
constexpr gsize ReadChunk = 64 * 1024;

// How long, and how many, outcomes are kept for the same URL asked for again.
constexpr gint64 RecentMicroseconds = 3 * G_USEC_PER_SEC;
constexpr size_t RecentOutcomes = 32;

CpError TooLarge(size_t limit) {
  std::string why = "the description is larger than " + std::to_string(limit) + " bytes";
  return DeviceErrors::BadResponse(why.c_str());
}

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

  // Keeps the fetch alive while an operation of it is in flight.
  std::shared_ptr<Fetch> self;
  bool running = false;
  bool pending = false;
  bool finished = false;
  bool timedOut = false;
  GObjectRef<SoupMessage> message;
  GCancellable* cancellable = nullptr;
  GInputStream* stream = nullptr;
  GSource* deadline = nullptr;
  std::string body;

  ~Fetch() {
    if (stream != nullptr) g_object_unref(stream);
    g_clear_object(&cancellable);
  }

  // Lets go of the self reference once nothing is in flight any more.
  void Settle() {
    if (finished && !pending) self.reset();
  }

  // The return of the request or read in flight, for the callback's scope: the fetch
  // stays alive to its end, is no longer pending, and settles when it ends, with
  // the operation's error (if any) freed.
  struct Completion {
    explicit Completion(gpointer data) : fetch(static_cast<Fetch*>(data)), keep(fetch->self) {
      fetch->pending = false;
    }
    ~Completion() {
      g_clear_error(&error);
      fetch->Settle();
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    Fetch* const fetch;
    const std::shared_ptr<Fetch> keep;
    GError* error = nullptr;
  };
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
    if (fetch->running) Finish(fetch.get(), DeviceErrors::Unreachable("the finder was released"));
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
  fetch->self = fetch;
  fetch->cancellable = g_cancellable_new();
  char* local = gupnp_context_rewrite_uri(fetch->context.Get(), fetch->url.c_str());
  SoupMessage* message = local != nullptr ? soup_message_new(SOUP_METHOD_GET, local) : nullptr;
  g_free(local);
  // A URL that cannot be requested fails from the loop, like every other failure.
  fetch->deadline = g_timeout_source_new(message != nullptr ? timeoutMilliseconds_ : 0);
  g_source_set_callback(fetch->deadline, &DescriptionLoader::OnDeadline, fetch.get(), nullptr);
  g_source_attach(fetch->deadline, g_main_context_get_thread_default());
  if (message == nullptr) return;
  fetch->message = GObjectRef<SoupMessage>::Adopt(message);
  const char* agent = soup_session_get_user_agent(gupnp_context_get_session(fetch->context.Get()));
  if (agent != nullptr) {
    soup_message_headers_replace(soup_message_get_request_headers(message), "User-Agent", agent);
  }
  fetch->pending = true;
  soup_session_send_async(session_.Get(), message, G_PRIORITY_DEFAULT, fetch->cancellable,
                          &DescriptionLoader::OnSent, fetch.get());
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
    Finish(fetch.get(), DeviceErrors::Unreachable("no one waits for the description"));
    return;
  }
  Forget(fetch);
}

void DescriptionLoader::OnSent(GObject* session, GAsyncResult* result, gpointer data) {
  Fetch::Completion done(data);
  Fetch* fetch = done.fetch;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(session), result, &done.error);
  if (fetch->finished) {
    if (stream != nullptr) g_object_unref(stream);
  } else if (stream == nullptr) {
    Finish(fetch, Failure(fetch, done.error));
  } else {
    fetch->stream = stream;
    SoupMessage* message = fetch->message.Get();
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    const size_t limit = fetch->loader->limits_.maxDescriptionBytes;
    // The body of an error status is never read, and a body announced too long is
    // refused before a byte of it is taken.
    if (!SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(message))) {
      Finish(fetch, DeviceErrors::HttpStatus(soup_message_get_status(message)));
    } else if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
               soup_message_headers_get_content_length(headers) > static_cast<goffset>(limit)) {
      Finish(fetch, TooLarge(limit));
    } else {
      ReadMore(fetch);
    }
  }
}

void DescriptionLoader::ReadMore(Fetch* fetch) {
  const size_t limit = fetch->loader->limits_.maxDescriptionBytes;
  // One byte beyond the limit tells a body that is too long.
  gsize wanted = std::min<gsize>(ReadChunk, limit - fetch->body.size() + 1);
  fetch->pending = true;
  g_input_stream_read_bytes_async(fetch->stream, wanted, G_PRIORITY_DEFAULT, fetch->cancellable,
                                  &DescriptionLoader::OnRead, fetch);
}

void DescriptionLoader::OnRead(GObject* stream, GAsyncResult* result, gpointer data) {
  Fetch::Completion done(data);
  Fetch* fetch = done.fetch;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &done.error);
  if (fetch->finished) {
    // Abandoned or timed out while the read was in flight.
  } else if (bytes == nullptr) {
    Finish(fetch, Failure(fetch, done.error));
  } else if (g_bytes_get_size(bytes) == 0) {
    Finish(fetch, CpError());
  } else {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    fetch->body.append(data, size);
    const size_t limit = fetch->loader->limits_.maxDescriptionBytes;
    if (fetch->body.size() > limit) {
      Finish(fetch, TooLarge(limit));
    } else {
      ReadMore(fetch);
    }
  }
  if (bytes != nullptr) g_bytes_unref(bytes);
}

gboolean DescriptionLoader::OnDeadline(gpointer data) {
  auto* fetch = static_cast<Fetch*>(data);
  std::shared_ptr<Fetch> keep = fetch->self;
  g_source_unref(fetch->deadline);
  fetch->deadline = nullptr;
  if (!fetch->message) {
    Finish(fetch, DeviceErrors::BadResponse("the URL cannot be requested"));
  } else {
    fetch->timedOut = true;
    Finish(fetch, DeviceErrors::Unreachable("the device did not answer in time"));
  }
  fetch->Settle();
  return G_SOURCE_REMOVE;
}

void DescriptionLoader::Finish(Fetch* fetch, const CpError& error) {
  if (fetch->finished) return;
  fetch->finished = true;
  std::shared_ptr<Fetch> keep = fetch->self;
  if (fetch->deadline != nullptr) {
    g_source_destroy(fetch->deadline);
    g_source_unref(fetch->deadline);
    fetch->deadline = nullptr;
  }
  // Cancelling the read in flight, or dropping the body stream unread, closes the
  // connection: nothing more of the answer is taken.
  if (fetch->pending) g_cancellable_cancel(fetch->cancellable);
  if (fetch->stream != nullptr) {
    g_object_unref(fetch->stream);
    fetch->stream = nullptr;
  }
  fetch->message.Reset();
  std::vector<Ticket> waiters;
  waiters.swap(fetch->waiters);
  auto body = std::make_shared<std::string>();
  if (SUCCEEDED(error.code)) body->swap(fetch->body);
  fetch->body.clear();
  if (DescriptionLoader* loader = fetch->loader) {
    loader->Forget(keep);
    // A fetch no one waited for any more is not an outcome of the URL.
    if (!waiters.empty()) loader->Remember(fetch->url, error, body, fetch->contexts);
    if (SUCCEEDED(error.code) && loader->loadObserver_) loader->loadObserver_(fetch->url);
    loader->Pump();
  }
  // A callback may cancel the others' tickets, or destroy the loader.
  for (const Ticket& waiter : waiters) {
    if (waiter->over) continue;
    waiter->over = true;
    Callback done = std::move(waiter->done);
    if (done) done(error, *body);
  }
}

CpError DescriptionLoader::Failure(Fetch* fetch, GError* error) {
  if (fetch->timedOut) return DeviceErrors::Unreachable("the device did not answer in time");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return DeviceErrors::Unreachable("the fetch was abandoned");
  }
  return DeviceErrors::ForTransport(error);
}
