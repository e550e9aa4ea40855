/*
 * Compares the reader's drop count and the number of discovered devices at the start of a round
 * with those when its window closes, and sends again if SearchRounds answers with a nonzero MX.
 */
#include "components/controlpoint/FollowUpRounds.h"

#include "components/controlpoint/CpControlPoint.h"

FollowUpRounds::FollowUpRounds(const SsdpReader* reader, GUPnPControlPoint* controlPoint, Send send)
    : reader_(reader),
      controlPoint_(controlPoint),
      send_(std::move(send)),
      window_([this] { OnWindowClosed(); }) {}

void FollowUpRounds::Begin(unsigned mx, bool followUp) {
  if (reader_ == nullptr || rounds_.InRound()) return;
  rounds_.Began(mx, reader_->Dropped(), CpControlPoint::Discovered(controlPoint_), followUp);
  window_.Start(SearchRounds::WindowOf(mx));
}

void FollowUpRounds::OnWindowClosed() {
  const unsigned mx = rounds_.Ended(reader_->Dropped(), CpControlPoint::Discovered(controlPoint_));
  // A round follows only if the search went out.
  if (mx != 0 && send_(mx)) Begin(mx, true);
}
