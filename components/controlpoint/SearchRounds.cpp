#include "components/controlpoint/SearchRounds.h"

#include <algorithm>

namespace {

constexpr int64_t Second = 1000000;
// GSSDP's three M-SEARCHes go out over a second; an answer takes up to MX seconds
// after the last, and a second more for the way and a busy device.
constexpr int64_t SearchSpan = Second;
constexpr int64_t Slack = Second;

}  // namespace

int64_t SearchRounds::WindowOf(unsigned mx) { return SearchSpan + mx * Second + Slack; }

void SearchRounds::Began(unsigned mx, uint32_t dropped, uint64_t discovered, bool followUp) {
  inRound_ = true;
  mx_ = mx;
  droppedAtStart_ = dropped;
  discoveredAtStart_ = discovered;
  followUp_ = followUp;
  // A search of the search's own, or the host's, starts the count afresh.
  if (!followUp) followUps_ = 0;
}

unsigned SearchRounds::Ended(uint32_t dropped, uint64_t discovered) {
  inRound_ = false;
  const bool overflowed = dropped != droppedAtStart_;
  const bool broughtNew = discovered != discoveredAtStart_;
  if (!overflowed || (followUp_ && !broughtNew) || followUps_ >= MaxFollowUps) return 0;
  ++followUps_;
  return std::min(mx_ + 1, MaxMx);
}
