// ActionSession: what the action calls of one finder's services share: an HTTP session
// of their own, the bound of an answer's size (MaxActionAnswerBytes), the time-out the
// calls the component makes by itself take (ProtocolInfoPrefetch), and the finder's
// operation group, which aborts the calls in flight when the finder is released.
//
// The session is apart from the description loader's, so that slow descriptions never
// hold the connections the calls need, and sized for the calls the component makes at
// once (ProtocolInfoPrefetch's and the library's own): with libsoup's defaults, ten
// slow devices would hold every connection and a tree of many devices on one host
// would wait for two. Its requests carry header set A (CpContexts::PrepareSession).
//
// The time-out the component's own calls take is the one its user gives the services
// it calls (ICpService::SetTimeout, most recently given), and until it gave one the
// finder's (ICpFinder::SetTimeout): the library gives every service it calls its
// "scpcto" setting, and the finder its "dfcto", whose defaults are the same.
//
// Created on the component thread; the services that hold it may be released on any
// thread, and its session is let go on the component thread. The time-out may be set
// and read on any thread; the rest is for the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_ACTIONSESSION_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_ACTIONSESSION_H_

#include <libsoup/soup.h>

#include <atomic>
#include <memory>

#include "components/controlpoint/ComponentLimits.h"
#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/HeaderList.h"
#include "components/controlpoint/OperationGroup.h"

class ActionSession {
 public:
  // Connections in all, and to one host.
  static constexpr int Connections = 128;
  static constexpr int ConnectionsPerHost = 48;

  // `timeoutMilliseconds`: the finder's time-out at its creation.
  ActionSession(std::shared_ptr<ComponentThread> thread, const ComponentLimits& limits,
                std::shared_ptr<HeaderList> httpHeaders, std::shared_ptr<OperationGroup> operations,
                unsigned timeoutMilliseconds);
  ~ActionSession();
  ActionSession(const ActionSession&) = delete;
  ActionSession& operator=(const ActionSession&) = delete;

  // The time-out a service was given (any thread).
  void NoteServiceTimeout(unsigned milliseconds);
  // The finder's time-out, taken until a service has been given one (any thread).
  void NoteFinderTimeout(unsigned milliseconds);
  unsigned CallTimeout() const { return callTimeout_.load(); }

  // Component thread.
  SoupSession* Session() const { return session_.Get(); }
  size_t MaxAnswerBytes() const { return maxAnswerBytes_; }
  OperationGroup* Operations() const { return operations_.get(); }

 private:
  std::shared_ptr<ComponentThread> thread_;
  GObjectRef<SoupSession> session_;
  const size_t maxAnswerBytes_;
  std::shared_ptr<OperationGroup> operations_;
  std::atomic<unsigned> callTimeout_;
  std::atomic<bool> serviceTimeoutGiven_{false};
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_ACTIONSESSION_H_
