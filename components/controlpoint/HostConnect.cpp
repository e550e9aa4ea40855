/*
 * Runs one preconnect whose state lives in a heap object, Pending, that the callback frees.
 * HostConnect and Pending point at each other, and whichever ends first clears the other's
 * pointer, so neither reaches into a destroyed one.
 */
#include "components/controlpoint/HostConnect.h"

#include <utility>

#include "components/controlpoint/DeviceErrors.h"

struct HostConnect::Pending {
  // Null once the object is gone.
  HostConnect* owner = nullptr;
  Done done;
  GCancellable* cancellable = g_cancellable_new();
  SoupMessage* message = nullptr;

  ~Pending() {
    g_object_unref(cancellable);
    if (message != nullptr) g_object_unref(message);
  }
};

std::unique_ptr<HostConnect> HostConnect::Start(SoupSession* session, GUPnPContext* context,
                                                const std::string& url, Done done) {
  char* local = gupnp_context_rewrite_uri(context, url.c_str());
  SoupMessage* message = local != nullptr ? soup_message_new("GET", local) : nullptr;
  g_free(local);
  // Nothing has been started yet, so `done` is dropped without being called.
  if (message == nullptr) return nullptr;
  auto* pending = new Pending();
  pending->done = std::move(done);
  pending->message = message;
  std::unique_ptr<HostConnect> connect(new HostConnect(pending));
  pending->owner = connect.get();
  soup_session_preconnect_async(session, message, G_PRIORITY_DEFAULT, pending->cancellable,
                                &HostConnect::OnConnected, pending);
  return connect;
}

HostConnect::~HostConnect() {
  if (pending_ == nullptr) return;
  // The operation ends with "cancelled" and frees what it holds; no one is told.
  pending_->owner = nullptr;
  pending_->done = nullptr;
  // Cancelling does not free Pending: OnConnected still runs and does that, so it must not be
  // deleted here.
  g_cancellable_cancel(pending_->cancellable);
}

void HostConnect::OnConnected(GObject* session, GAsyncResult* result, gpointer data) {
  // Takes Pending back from the operation, so it is freed on return whether or not the owner still
  // exists.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  const bool connected = soup_session_preconnect_finish(SOUP_SESSION(session), result, &error);
  // Cleared before `done` runs, since `done` may destroy the owner, whose destructor then finds
  // null and leaves this operation alone.
  if (pending->owner != nullptr) pending->owner->pending_ = nullptr;
  Done done = std::move(pending->done);
  if (done) {
    done(connected
             ? CpError()
             : DeviceErrors::Unreachable(error != nullptr ? error->message : "no connection"));
  }
  g_clear_error(&error);
}
