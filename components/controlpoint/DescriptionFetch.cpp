#include "components/controlpoint/DescriptionFetch.h"

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceProxyFactory.h"

namespace {

std::string HostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::string();
  const char* host = g_uri_get_host(uri);
  std::string copy = host != nullptr ? host : "";
  g_uri_unref(uri);
  return copy;
}

}  // namespace

std::future<DescriptionFetch::Outcome> DescriptionFetch::Begin(
    ComponentThread* thread, std::shared_ptr<OperationGroup> group, CpContexts* contexts,
    std::string url, unsigned timeoutMilliseconds) {
  auto fetch =
      std::make_shared<DescriptionFetch>(thread, std::move(group), contexts, std::move(url));
  std::future<Outcome> outcome = fetch->outcome_.get_future();
  fetch->Start(timeoutMilliseconds);
  return outcome;
}

DescriptionFetch::DescriptionFetch(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                                   CpContexts* contexts, std::string url)
    : thread_(thread),
      group_(std::move(group)),
      contexts_(contexts),
      url_(std::move(url)),
      host_(HostOf(url_)) {}

void DescriptionFetch::Start(unsigned timeoutMilliseconds) {
  group_->Track(this);
  self_ = shared_from_this();
  cancellable_ = g_cancellable_new();
  timer_ = g_timeout_source_new(timeoutMilliseconds);
  g_source_set_callback(timer_, &DescriptionFetch::OnTimeout, this, nullptr);
  g_source_attach(timer_, thread_->Context());
  GUPnPContext* context = contexts_->ForHost(host_);
  if (context != nullptr) {
    Send(context);
    return;
  }
  waitingForContext_ = true;
  contexts_->AddObserver(this);
}

void DescriptionFetch::ContextAdded(GUPnPContext*) {
  if (!waitingForContext_) return;
  waitingForContext_ = false;
  contexts_->RemoveObserver(this);
  Send(contexts_->ForHost(host_));
}

void DescriptionFetch::Send(GUPnPContext* context) {
  context_ = GObjectRef<GUPnPContext>::Share(context);
  char* local = gupnp_context_rewrite_uri(context, url_.c_str());
  SoupMessage* message = local != nullptr ? soup_message_new(SOUP_METHOD_GET, local) : nullptr;
  g_free(local);
  if (message == nullptr) {
    Outcome outcome;
    outcome.error = DeviceErrors::Unreachable("the URL cannot be requested");
    Complete(std::move(outcome));
    return;
  }
  message_ = GObjectRef<SoupMessage>::Adopt(message);
  sent_ = true;
  soup_session_send_and_read_async(gupnp_context_get_session(context), message, G_PRIORITY_DEFAULT,
                                   cancellable_, &DescriptionFetch::OnReceived, this);
}

void DescriptionFetch::Abort() {
  aborted_ = true;
  if (sent_) {
    g_cancellable_cancel(cancellable_);
    return;
  }
  Outcome outcome;
  outcome.error = DeviceErrors::Unreachable("the finder was released");
  Complete(std::move(outcome));
}

gboolean DescriptionFetch::OnTimeout(gpointer self) {
  auto* fetch = static_cast<DescriptionFetch*>(self);
  fetch->timedOut_ = true;
  if (fetch->sent_) {
    g_cancellable_cancel(fetch->cancellable_);
  } else {
    Outcome outcome;
    outcome.error = DeviceErrors::Unreachable("no network interface is available");
    fetch->Complete(std::move(outcome));
  }
  return G_SOURCE_REMOVE;
}

void DescriptionFetch::OnReceived(GObject* session, GAsyncResult* result, gpointer self) {
  std::shared_ptr<DescriptionFetch> fetch = static_cast<DescriptionFetch*>(self)->self_;
  fetch->Received(SOUP_SESSION(session), result);
}

void DescriptionFetch::Received(SoupSession* session, GAsyncResult* result) {
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(session, result, &error);
  Outcome outcome;
  if (timedOut_) {
    outcome.error = DeviceErrors::Unreachable("the device did not answer in time");
  } else if (aborted_) {
    outcome.error = DeviceErrors::Unreachable("the finder was released");
  } else if (error != nullptr) {
    outcome.error = DeviceErrors::ForTransport(error);
  } else if (!SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(message_.Get()))) {
    outcome.error = DeviceErrors::HttpStatus(soup_message_get_status(message_.Get()));
  } else {
    gsize length = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(body, &length));
    outcome.device = DeviceProxyFactory::FromDescription(context_.Get(), url_.c_str(), data, length,
                                                         &outcome.error);
  }
  g_clear_error(&error);
  if (body != nullptr) g_bytes_unref(body);
  Complete(std::move(outcome));
}

void DescriptionFetch::Complete(Outcome outcome) {
  if (completed_) return;
  completed_ = true;
  if (waitingForContext_) {
    waitingForContext_ = false;
    contexts_->RemoveObserver(this);
  }
  group_->Untrack(this);
  group_.reset();
  g_source_destroy(timer_);
  g_source_unref(timer_);
  timer_ = nullptr;
  g_clear_object(&cancellable_);
  message_.Reset();
  context_.Reset();
  outcome_.set_value(std::move(outcome));
  // The last reference may be this one; nothing of the object is used after it.
  std::shared_ptr<DescriptionFetch> self = std::move(self_);
}
