// FollowUpRounds: the rounds of one context's search (SearchRounds) on the loop.
// Each search that goes out on the context begins a round, unless one is under way;
// when the round's window closes, the follow-up the rounds ask for is sent.
//
// Component thread only. Destroying the object cancels its timer.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_FOLLOWUPROUNDS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_FOLLOWUPROUNDS_H_

#include <libgupnp/gupnp.h>

#include <functional>

#include "components/controlpoint/LoopTimer.h"
#include "components/controlpoint/SearchRounds.h"
#include "components/controlpoint/SsdpReader.h"

class FollowUpRounds {
 public:
  // Sends the search once more on the context with MX `mx`; false when none went out
  // (one is on its way).
  using Send = std::function<bool(unsigned mx)>;

  // `reader` (null: the socket is GSSDP's alone, nothing is counted) and
  // `controlPoint` outlive the object.
  FollowUpRounds(const SsdpReader* reader, GUPnPControlPoint* controlPoint, Send send);
  FollowUpRounds(const FollowUpRounds&) = delete;
  FollowUpRounds& operator=(const FollowUpRounds&) = delete;

  // A search with MX `mx` went out on the context.
  void Sent(unsigned mx) { Begin(mx, false); }

 private:
  void Begin(unsigned mx, bool followUp);
  void OnWindowClosed();

  const SsdpReader* reader_;
  GUPnPControlPoint* controlPoint_;
  Send send_;
  SearchRounds rounds_;
  LoopTimer window_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_FOLLOWUPROUNDS_H_
