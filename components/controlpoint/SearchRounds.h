// SearchRounds: whether a context's search is sent once more because its answers
// overflowed the context's search socket, and with which MX.
//
// A round is a search sent on the context and the window in which its answers come:
// its M-SEARCHes (over a second), its MX and a second for the way. At the round's
// end, a round in which the kernel dropped datagrams on the socket is followed by
// another, with an MX one higher (up to 5, the most UPnP allows), so that the answers
// come spread wider; the follow-ups end with a round that overflowed nothing, or that
// brought no device the context had not heard before, and after MaxFollowUps of them.
//
// Plain data; the search uses it on the component thread. Times are monotonic
// microseconds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_SEARCHROUNDS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_SEARCHROUNDS_H_

#include <stdint.h>

class SearchRounds {
 public:
  static constexpr unsigned MaxFollowUps = 4;
  static constexpr unsigned MaxMx = 5;

  // The length of the answer window of a round with MX `mx`.
  static int64_t WindowOf(unsigned mx);

  // Whether a round is under way (a search sent meanwhile is part of it).
  bool InRound() const { return inRound_; }
  // A search with MX `mx` went out, when the context's socket had dropped `dropped`
  // datagrams and the context had heard of `discovered` devices: a round begins.
  // `followUp` tells that the round is one this object asked for.
  void Began(unsigned mx, uint32_t dropped, uint64_t discovered, bool followUp);
  // The round's window closed; `dropped` and `discovered` as for Began. The MX of
  // the follow-up round to send now, or 0 for none.
  unsigned Ended(uint32_t dropped, uint64_t discovered);

 private:
  bool inRound_ = false;
  unsigned mx_ = 0;
  uint32_t droppedAtStart_ = 0;
  uint64_t discoveredAtStart_ = 0;
  bool followUp_ = false;
  unsigned followUps_ = 0;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_SEARCHROUNDS_H_
