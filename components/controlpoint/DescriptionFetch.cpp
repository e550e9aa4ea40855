/*
 * Turns one description URL into a device proxy, or an error, delivered once through a future.
 * Begin creates the object and calls Start, which goes to Send directly or, while no context holds
 * the host, by way of ContextAdded. Send gives the URL to the loader, whose answer reaches Loaded.
 * Success, failure, time-out and abort all end in Complete, which takes the first outcome and
 * undoes what Start and Send set up. The object owns itself through self_ from Start until then.
 */
#include "components/controlpoint/DescriptionFetch.h"

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceProxyFactory.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

// The loader's lane for the host's own fetches: they never wait behind a device's.
const char HostRequests[] = "";

}  // namespace

std::future<DescriptionFetch::Outcome> DescriptionFetch::Begin(
    ComponentThread* thread, std::shared_ptr<OperationGroup> group, CpContexts* contexts,
    DescriptionLoader* loader, std::string url, unsigned timeoutMilliseconds) {
  auto fetch = std::make_shared<DescriptionFetch>(thread, std::move(group), contexts, loader,
                                                  std::move(url));
  // Start may complete the fetch before it returns; the local reference keeps the object alive
  // through that, and the caller then gets a future that is already ready.
  std::future<Outcome> outcome = fetch->outcome_.get_future();
  fetch->Start(timeoutMilliseconds);
  return outcome;
}

DescriptionFetch::DescriptionFetch(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                                   CpContexts* contexts, DescriptionLoader* loader, std::string url)
    : thread_(thread),
      group_(std::move(group)),
      contexts_(contexts),
      loader_(loader),
      url_(std::move(url)),
      host_(DeviceUrl::HostOf(url_)) {}

void DescriptionFetch::Start(unsigned timeoutMilliseconds) {
  group_->Track(this);
  // Set, like the timer below, before the first possible failure, since Complete destroys the
  // timer without a null check and gives up self_.
  self_ = shared_from_this();
  timer_ = g_timeout_source_new(timeoutMilliseconds);
  g_source_set_callback(timer_, &DescriptionFetch::OnTimeout, this, nullptr);
  g_source_attach(timer_, thread_->Context());
  // A URL no interface could use (a name, user-info) fails at once.
  if (DeviceUrl::Check(url_, static_cast<GInetAddressMask*>(nullptr)) ==
      DeviceUrl::Verdict::Malformed) {
    Fail(DeviceErrors::BadResponse("the URL is not a usable http URL"));
    return;
  }
  GUPnPContext* context = contexts_->ForHost(host_);
  if (context != nullptr) {
    Send(context);
    return;
  }
  waitingForContext_ = true;
  contexts_->AddObserver(this);
}

void DescriptionFetch::ContextAdded(GUPnPContext* context) {
  // Networks that do not hold the host are passed over, and the wait goes on until the timer
  // fires.
  if (!waitingForContext_ || !CpContexts::NetworkHolds(context, host_)) return;
  waitingForContext_ = false;
  contexts_->RemoveObserver(this);
  Send(context);
}

void DescriptionFetch::Send(GUPnPContext* context) {
  switch (DeviceUrl::Check(url_, context)) {
    case DeviceUrl::Verdict::Usable:
      break;
    case DeviceUrl::Verdict::Malformed:
      Fail(DeviceErrors::BadResponse("the URL is not a usable http URL"));
      return;
    case DeviceUrl::Verdict::OffNetwork:
      Fail(DeviceErrors::Unreachable("the host is on the network of no interface"));
      return;
  }
  context_ = GObjectRef<GUPnPContext>::Share(context);
  // Weak, so that the loader's callback neither keeps a completed fetch alive nor reaches a
  // destroyed one.
  std::weak_ptr<DescriptionFetch> weak = self_;
  ticket_ = loader_->Load(url_, HostRequests, context,
                          [weak](const CpError& error, const std::string& body) {
                            if (std::shared_ptr<DescriptionFetch> fetch = weak.lock()) {
                              fetch->Loaded(error, body);
                            }
                          });
  if (!ticket_) Fail(DeviceErrors::Unreachable("too many descriptions are waiting"));
}

void DescriptionFetch::Abort() { Fail(DeviceErrors::Unreachable("the finder was released")); }

gboolean DescriptionFetch::OnTimeout(gpointer self) {
  auto* fetch = static_cast<DescriptionFetch*>(self);
  // context_ is set only in Send, so it tells a silent device from a missing network. Fail may
  // destroy the object, so nothing of it is read afterwards.
  fetch->Fail(DeviceErrors::Unreachable(fetch->context_
                                            ? "the device did not answer in time"
                                            : "no network interface is on the device's network"));
  return G_SOURCE_REMOVE;
}

void DescriptionFetch::Loaded(const CpError& error, const std::string& body) {
  ticket_.reset();
  Outcome outcome;
  if (FAILED(error.code)) {
    outcome.error = error;
  } else {
    outcome.device = DeviceProxyFactory::FromDescription(context_.Get(), url_.c_str(), body.data(),
                                                         body.size(), &outcome.error);
  }
  Complete(std::move(outcome));
}

void DescriptionFetch::Fail(const CpError& error) {
  Outcome outcome;
  outcome.error = error;
  Complete(std::move(outcome));
}

void DescriptionFetch::Complete(Outcome outcome) {
  // Later outcomes are dropped, as a promise can be set only once and the timer is already gone.
  if (completed_) return;
  completed_ = true;
  if (waitingForContext_) {
    waitingForContext_ = false;
    contexts_->RemoveObserver(this);
  }
  DescriptionLoader::Cancel(ticket_);
  ticket_.reset();
  group_->Untrack(this);
  group_.reset();
  g_source_destroy(timer_);
  g_source_unref(timer_);
  timer_ = nullptr;
  context_.Reset();
  // Set last, so that the waiting thread wakes only after the timer, ticket and context are
  // released.
  outcome_.set_value(std::move(outcome));
  // The last reference may be this one; nothing of the object is used after it.
  std::shared_ptr<DescriptionFetch> self = std::move(self_);
}
