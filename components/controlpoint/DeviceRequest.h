// DeviceRequest: one HTTP request to a device and its answer, read with the care every
// answer of a device gets, however the device behaves:
//   - the answer's status is known before its body; only the body of a status the
//     caller asks for (Bounds::readsBody) is read, the others end the request at once;
//   - a body larger than Bounds::maxBodyBytes fails (CP_E_BAD_RESPONSE) as soon as its
//     Content-Length or the bytes read tell so, and nothing more is read; the bytes
//     counted are the decoded ones, so a gzip-encoded body counts as it expands;
//   - the whole exchange ends at Bounds::deadline, however slowly the device sends
//     (CP_E_UNREACHABLE, with timedOut set);
//   - a redirect (a 3xx status with a Location) is followed, the request sent again as
//     it was, only when its target passes the check of the device's own URLs
//     (DeviceUrl, on the context that heard the device), and at most MaxRedirects
//     times; otherwise the redirect's own status is the answer and nothing is asked
//     of its target.
// The request carries the user agent of the context's session; the session it is sent
// on adds what it adds to every request (CpContexts::PrepareSession). The URL is the
// caller's to check.
//
// Component thread only. `done` is called once, from the loop, unless the request is
// cancelled first. Ending the request (answer, failure, Cancel) closes its connection
// when a body was left unread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEREQUEST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEREQUEST_H_

#include <libgupnp/gupnp.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"

class DeviceRequest : public std::enable_shared_from_this<DeviceRequest> {
 public:
  static constexpr int MaxRedirects = 4;

  struct Message {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // A body is sent when contentType is not empty.
    std::string contentType;
    std::string body;
  };
  struct Bounds {
    size_t maxBodyBytes = 0;
    // g_get_monotonic_time() at which the exchange ends.
    gint64 deadline = 0;
    // Whether the body of an answer with this status is read.
    std::function<bool(unsigned status)> readsBody;
    // What the body is, for the error text ("the description").
    std::string what = "the answer";
  };
  struct Answer {
    // S_OK when the device answered, whatever its status; else why not.
    CpError error;
    bool timedOut = false;
    unsigned status = 0;
    // The whole body, for a status whose body is read.
    std::string body;
  };
  using Done = std::function<void(Answer answer)>;

  // Sends `message` on `session` for a device heard on `context`.
  static std::shared_ptr<DeviceRequest> Start(SoupSession* session, GUPnPContext* context,
                                              Message message, Bounds bounds, Done done);
  ~DeviceRequest();
  DeviceRequest(const DeviceRequest&) = delete;
  DeviceRequest& operator=(const DeviceRequest&) = delete;

  // Ends the request; `done` is not called. Safe once it has ended.
  void Cancel();

 private:
  DeviceRequest(SoupSession* session, GUPnPContext* context, Message message, Bounds bounds,
                Done done);
  // Sends the message to `url`; false when no request can be made of it.
  bool Send(const std::string& url);
  // The answer's head is in: follow, refuse, or read its body.
  void Answered(GInputStream* stream);
  // The target of a redirect answer that may be followed; empty when it may not.
  std::string RedirectTarget() const;
  void ReadMore();
  void End(Answer answer);
  // Lets go of what the exchange in progress holds (closing an unread body's
  // connection); the request stays alive for its callbacks until they have run.
  void Drop();

  // Lets go of the request's hold on itself once it has ended and nothing of it is in
  // flight any more.
  void Settle();

  struct Completion;
  static void OnSent(GObject* session, GAsyncResult* result, gpointer self);
  static void OnRead(GObject* stream, GAsyncResult* result, gpointer self);
  static gboolean OnDeadline(gpointer self);
  static gboolean OnUnrequestable(gpointer self);

  GObjectRef<SoupSession> session_;
  GObjectRef<GUPnPContext> context_;
  Message message_;
  Bounds bounds_;
  Done done_;
  std::string url_;
  int redirects_ = 0;
  GObjectRef<SoupMessage> soupMessage_;
  GCancellable* cancellable_ = nullptr;
  GInputStream* stream_ = nullptr;
  GSource* deadline_ = nullptr;
  std::string body_;
  bool ended_ = false;
  // Keeps the request alive while a callback of GLib is pending.
  std::shared_ptr<DeviceRequest> self_;
  int pending_ = 0;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEREQUEST_H_
