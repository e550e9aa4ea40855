/*
 * Runs one HTTP exchange as a chain of asynchronous steps on the thread's main context. Start arms
 * the deadline and sends; OnSent passes the answer's head to Answered, which sends again for a
 * redirect, ends, or starts the loop of ReadMore and OnRead. Whichever of answer, failure,
 * deadline or Cancel comes first goes through End, and later ones find ended_ set. GLib callbacks
 * hold only a raw pointer, so self_ keeps the request alive until it has ended and pending_, the
 * count of callbacks still due, is back to zero.
 */
#include "components/controlpoint/DeviceRequest.h"

#include <algorithm>
#include <string>

#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

// Bytes asked for by each read of a body.
constexpr gsize ReadChunk = 64 * 1024;

bool IsFollowable(unsigned status) {
  return status == SOUP_STATUS_MOVED_PERMANENTLY || status == SOUP_STATUS_FOUND ||
         status == SOUP_STATUS_SEE_OTHER || status == SOUP_STATUS_TEMPORARY_REDIRECT ||
         status == SOUP_STATUS_PERMANENT_REDIRECT;
}

}  // namespace

// The return of the send or read in flight, for the callback's scope: the request
// stays alive to its end and is no longer pending; at the end the operation's error
// (if any) is freed and the request settles.
struct DeviceRequest::Completion {
  // The count goes down before the callback's work, so a Drop in that work cancels only what is
  // still in flight, and a new Send or ReadMore counts itself again.
  explicit Completion(gpointer self)
      : request(static_cast<DeviceRequest*>(self)), keep(request->self_) {
    --request->pending_;
  }
  ~Completion() {
    g_clear_error(&error);
    // Settle may release self_, but keep is destroyed only after this body, so the request
    // outlives the call.
    request->Settle();
  }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  DeviceRequest* const request;
  // Declared after request because its initializer reads request->self_, and members are
  // initialized in order of declaration.
  const std::shared_ptr<DeviceRequest> keep;
  GError* error = nullptr;
};

std::shared_ptr<DeviceRequest> DeviceRequest::Start(SoupSession* session, GUPnPContext* context,
                                                    Message message, Bounds bounds, Done done) {
  std::shared_ptr<DeviceRequest> request(
      new DeviceRequest(session, context, std::move(message), std::move(bounds), std::move(done)));
  // A deliberate cycle: the caller may let go of the returned pointer at once and the exchange
  // still runs. Settle breaks it.
  request->self_ = request;
  // The clock counts microseconds and the timer milliseconds: 2,500,900 left becomes 2500. A
  // deadline already past gives 0, so the timeout is still told from the loop and not from inside
  // Start.
  const gint64 left = std::max<gint64>(0, request->bounds_.deadline - g_get_monotonic_time());
  request->deadline_ = g_timeout_source_new(static_cast<guint>(left / 1000));
  g_source_set_callback(request->deadline_, &DeviceRequest::OnDeadline, request.get(), nullptr);
  g_source_attach(request->deadline_, g_main_context_get_thread_default());
  if (!request->Send(request->message_.url)) {
    // Like every other failure, this one is told from the loop.
    GSource* failure = g_idle_source_new();
    g_source_set_callback(failure, &DeviceRequest::OnUnrequestable, request.get(), nullptr);
    g_source_attach(failure, g_main_context_get_thread_default());
    g_source_unref(failure);
    // Counted like a send: if Cancel comes first, the request stays alive until the idle callback
    // has run with its raw pointer.
    ++request->pending_;
  }
  return request;
}

DeviceRequest::DeviceRequest(SoupSession* session, GUPnPContext* context, Message message,
                             Bounds bounds, Done done)
    : session_(GObjectRef<SoupSession>::Share(session)),
      context_(GObjectRef<GUPnPContext>::Share(context)),
      message_(std::move(message)),
      bounds_(std::move(bounds)),
      done_(std::move(done)),
      cancellable_(g_cancellable_new()) {}

DeviceRequest::~DeviceRequest() {
  Drop();
  g_clear_object(&cancellable_);
}

void DeviceRequest::Cancel() {
  // Emptied before End, which would otherwise call it.
  done_ = nullptr;
  End(Answer());
  Settle();
}

void DeviceRequest::Settle() {
  if (ended_ && pending_ == 0) self_.reset();
}

bool DeviceRequest::Send(const std::string& url) {
  // The URL as given is kept as the base for a relative Location. The rewritten form, which can
  // carry the interface's zone for an IPv6 link-local host, serves only for sending.
  url_ = url;
  char* local = gupnp_context_rewrite_uri(context_.Get(), url.c_str());
  SoupMessage* message =
      local != nullptr ? soup_message_new(message_.method.c_str(), local) : nullptr;
  g_free(local);
  if (message == nullptr) return false;
  soupMessage_ = GObjectRef<SoupMessage>::Adopt(message);
  // Without this flag libsoup would follow redirects itself, past the address check and the limit
  // in RedirectTarget.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  const char* agent = soup_session_get_user_agent(gupnp_context_get_session(context_.Get()));
  if (agent != nullptr) soup_message_headers_replace(headers, "User-Agent", agent);
  for (const auto& [name, value] : message_.headers) {
    // Replacing means that the last of two equal names wins, and that a User-Agent among the
    // message's headers overrides the one set above.
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  if (!message_.contentType.empty()) {
    // g_bytes_new copies the body, so message_ keeps it for sending again after a redirect.
    GBytes* body = g_bytes_new(message_.body.data(), message_.body.size());
    soup_message_set_request_body_from_bytes(message, message_.contentType.c_str(), body);
    g_bytes_unref(body);
  }
  ++pending_;
  soup_session_send_async(session_.Get(), message, G_PRIORITY_DEFAULT, cancellable_,
                          &DeviceRequest::OnSent, this);
  return true;
}

void DeviceRequest::OnSent(GObject* session, GAsyncResult* result, gpointer self) {
  Completion done(self);
  DeviceRequest* request = done.request;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(session), result, &done.error);
  if (request->ended_) {
    // The send may have succeeded just before the request ended; its stream then has no other
    // owner and is released here.
    if (stream != nullptr) g_object_unref(stream);
  } else if (stream == nullptr) {
    Answer failure;
    failure.error = DeviceErrors::ForTransport(done.error);
    request->End(failure);
  } else {
    request->Answered(stream);
  }
}

// Takes over the caller's reference to the stream: it is released on a redirect, and otherwise
// held in stream_ until Drop.
void DeviceRequest::Answered(GInputStream* stream) {
  const unsigned status = soup_message_get_status(soupMessage_.Get());
  const std::string target = RedirectTarget();
  if (!target.empty()) {
    // The redirect's own body is never read.
    g_object_unref(stream);
    ++redirects_;
    if (!Send(target)) {
      Answer failure;
      failure.error = DeviceErrors::BadResponse("the redirect's target cannot be requested");
      End(failure);
    }
    return;
  }
  stream_ = stream;
  Answer answer;
  answer.status = status;
  // An empty readsBody counts as no. The answer then carries S_OK and the status with an empty
  // body, even for a 404.
  if (!bounds_.readsBody || !bounds_.readsBody(status)) {
    End(answer);
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(soupMessage_.Get());
  // An early refusal only: a chunked answer announces no length and a compressed one announces its
  // encoded size, so OnRead checks the bytes again as they arrive.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) >
          static_cast<goffset>(bounds_.maxBodyBytes)) {
    answer.error = DeviceErrors::TooLarge(bounds_.what.c_str(), bounds_.maxBodyBytes);
    End(answer);
    return;
  }
  ReadMore();
}

std::string DeviceRequest::RedirectTarget() const {
  // The count covers redirects already followed, so after four of them a fifth redirect is itself
  // the answer.
  if (!IsFollowable(soup_message_get_status(soupMessage_.Get())) || redirects_ >= MaxRedirects) {
    return std::string();
  }
  const char* location = soup_message_headers_get_one(
      soup_message_get_response_headers(soupMessage_.Get()), "Location");
  GUri* base = g_uri_parse(url_.c_str(), G_URI_FLAGS_NONE, nullptr);
  // A Location may be relative: "b.xml" against a URL with the path /a/desc.xml gives /a/b.xml.
  // The check below sees the resolved URL.
  GUri* resolved = location != nullptr && base != nullptr
                       ? g_uri_parse_relative(base, location, G_URI_FLAGS_NONE, nullptr)
                       : nullptr;
  std::string target;
  if (resolved != nullptr) {
    char* text = g_uri_to_string(resolved);
    target = text;
    g_free(text);
    g_uri_unref(resolved);
  }
  if (base != nullptr) g_uri_unref(base);
  // A target off the network of the device, or no usable URL at all: not followed.
  if (target.empty() || DeviceUrl::Check(target, context_.Get()) != DeviceUrl::Verdict::Usable) {
    return std::string();
  }
  return target;
}

void DeviceRequest::ReadMore() {
  // One byte beyond the bound tells a body that is too long.
  const gsize wanted = std::min<gsize>(ReadChunk, bounds_.maxBodyBytes - body_.size() + 1);
  ++pending_;
  g_input_stream_read_bytes_async(stream_, wanted, G_PRIORITY_DEFAULT, cancellable_,
                                  &DeviceRequest::OnRead, this);
}

void DeviceRequest::OnRead(GObject* stream, GAsyncResult* result, gpointer self) {
  Completion done(self);
  DeviceRequest* request = done.request;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &done.error);
  if (request->ended_) {
    // Cancelled or timed out while the read was in flight.
  } else if (bytes == nullptr) {
    Answer failure;
    failure.error = DeviceErrors::ForTransport(done.error);
    request->End(failure);
  } else if (g_bytes_get_size(bytes) == 0) {
    Answer answer;
    answer.status = soup_message_get_status(request->soupMessage_.Get());
    // Taken out before End, whose Drop clears body_.
    answer.body.swap(request->body_);
    request->End(answer);
  } else {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    request->body_.append(data, size);
    if (request->body_.size() > request->bounds_.maxBodyBytes) {
      Answer failure;
      failure.error =
          DeviceErrors::TooLarge(request->bounds_.what.c_str(), request->bounds_.maxBodyBytes);
      request->End(failure);
    } else {
      request->ReadMore();
    }
  }
  if (bytes != nullptr) g_bytes_unref(bytes);
}

gboolean DeviceRequest::OnDeadline(gpointer self) {
  auto* request = static_cast<DeviceRequest*>(self);
  // The timer is not counted in pending_, so Settle below may release self_ while this function
  // still runs.
  std::shared_ptr<DeviceRequest> keep = request->self_;
  g_source_unref(request->deadline_);
  // Returning G_SOURCE_REMOVE destroys the source, so Drop must not find it here again.
  request->deadline_ = nullptr;
  Answer late;
  late.timedOut = true;
  late.error = DeviceErrors::Unreachable("the device did not answer in time");
  request->End(late);
  request->Settle();
  return G_SOURCE_REMOVE;
}

gboolean DeviceRequest::OnUnrequestable(gpointer self) {
  Completion done(self);
  Answer failure;
  failure.error = DeviceErrors::BadResponse("the URL cannot be requested");
  done.request->End(failure);
  return G_SOURCE_REMOVE;
}

void DeviceRequest::End(Answer answer) {
  if (ended_) return;
  // Set before the callback runs, so that a Cancel from inside it finds the request ended. The
  // callback is moved to a local for the same reason: what it captured is released on return, not
  // held until the request dies.
  ended_ = true;
  Drop();
  Done done = std::move(done_);
  done_ = nullptr;
  if (done) done(std::move(answer));
}

void DeviceRequest::Drop() {
  if (deadline_ != nullptr) {
    g_source_destroy(deadline_);
    g_source_unref(deadline_);
    deadline_ = nullptr;
  }
  // Cancelling what is in flight, or dropping the body stream unread, closes the
  // connection: nothing more of the answer is taken.
  if (pending_ > 0) g_cancellable_cancel(cancellable_);
  if (stream_ != nullptr) {
    g_object_unref(stream_);
    stream_ = nullptr;
  }
  soupMessage_.Reset();
  body_.clear();
}
