// DescriptionFetch: one FetchDevice in flight, started on the component thread and
// awaited by the calling thread.
//
// It loads the description URL through the finder's DescriptionLoader (bounded in
// size and time) for the context whose network holds the URL's host (until the
// finder has such a context, it waits for one: a new finder learns its interfaces
// from the loop), parses the answer and builds the device
// proxy (DeviceProxyFactory). The finder's time-out bounds the whole fetch, waiting
// for a context and for the loader included; the finder's release aborts it.
// Failures: CP_E_UNREACHABLE (no answer, time-out, no context on the host's
// network), CP_E_HTTP_STATUS (status other than 2xx; source text: the status),
// CP_E_BAD_RESPONSE (not HTTP, not a description, too large, a URL that is not
// usable).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONFETCH_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONFETCH_H_

#include <libgupnp/gupnp.h>

#include <future>
#include <memory>
#include <string>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpContexts.h"
#include "components/controlpoint/DescriptionLoader.h"
#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/OperationGroup.h"

class DescriptionFetch : public OperationGroup::Operation,
                         public CpContexts::Observer,
                         public std::enable_shared_from_this<DescriptionFetch> {
 public:
  struct Outcome {
    CpError error;
    // On success; to be used and released on the component thread only.
    GObjectRef<GUPnPDeviceProxy> device;
  };

  // Starts fetching the http:// URL `url` (checked by the caller) through `loader`
  // for one of `contexts`, which outlive the fetch. Component thread.
  static std::future<Outcome> Begin(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                                    CpContexts* contexts, DescriptionLoader* loader,
                                    std::string url, unsigned timeoutMilliseconds);

  DescriptionFetch(ComponentThread* thread, std::shared_ptr<OperationGroup> group,
                   CpContexts* contexts, DescriptionLoader* loader, std::string url);
  virtual ~DescriptionFetch() = default;
  DescriptionFetch(const DescriptionFetch&) = delete;
  DescriptionFetch& operator=(const DescriptionFetch&) = delete;

  void Abort() override;
  void ContextAdded(GUPnPContext* context) override;
  void ContextRemoved(GUPnPContext*) override {}

 private:
  void Start(unsigned timeoutMilliseconds);
  void Send(GUPnPContext* context);
  static gboolean OnTimeout(gpointer self);
  void Loaded(const CpError& error, const std::string& body);
  void Fail(const CpError& error);
  void Complete(Outcome outcome);

  ComponentThread* thread_;
  std::shared_ptr<OperationGroup> group_;
  CpContexts* contexts_;
  DescriptionLoader* loader_;
  std::string url_;
  std::string host_;
  std::promise<Outcome> outcome_;
  std::shared_ptr<DescriptionFetch> self_;
  bool waitingForContext_ = false;
  bool completed_ = false;
  GObjectRef<GUPnPContext> context_;
  DescriptionLoader::Ticket ticket_;
  GSource* timer_ = nullptr;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DESCRIPTIONFETCH_H_
