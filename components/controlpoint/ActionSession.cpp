/*
 * Holds the HTTP session and settings that one finder's calls share. The constructor creates and
 * prepares the session, and the destructor passes it to the component thread for release. In
 * between, the two Note methods decide which time-out applies.
 */
#include "components/controlpoint/ActionSession.h"

#include "components/controlpoint/CpContexts.h"

ActionSession::ActionSession(std::shared_ptr<ComponentThread> thread, const ComponentLimits& limits,
                             std::shared_ptr<HeaderList> httpHeaders,
                             std::shared_ptr<OperationGroup> operations,
                             unsigned timeoutMilliseconds)
    : thread_(std::move(thread)),
      session_(GObjectRef<SoupSession>::Adopt(soup_session_new_with_options(
          "max-conns", Connections, "max-conns-per-host", ConnectionsPerHost, nullptr))),
      maxAnswerBytes_(limits.maxActionAnswerBytes),
      operations_(std::move(operations)),
      callTimeout_(timeoutMilliseconds) {
  CpContexts::PrepareSession(session_.Get(), std::move(httpHeaders));
}

ActionSession::~ActionSession() { thread_->Release(std::move(session_)); }

void ActionSession::NoteServiceTimeout(unsigned milliseconds) {
  serviceTimeoutGiven_ = true;
  callTimeout_ = milliseconds;
}

void ActionSession::NoteFinderTimeout(unsigned milliseconds) {
  // Once a service was given 5000, a later finder value of 30000 is ignored.
  if (!serviceTimeoutGiven_) callTimeout_ = milliseconds;
}
