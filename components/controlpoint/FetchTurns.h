// FetchTurns: the order in which the description loader serves the sources that have
// fetches waiting. The sources form three groups by their trust (FetchTrust):
// trusted ones are served first, new ones next, doubtful ones last; within a group
// they take turns, one fetch each, so that no source of a group takes every place
// from the others. A source's trust is asked again when its turn comes: one whose
// trust changed since it joined moves to the end of its new group. A source that
// gained trust is moved up at once by Promote.
//
// Plain data; the loader uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_FETCHTURNS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_FETCHTURNS_H_

#include <stddef.h>

#include <deque>
#include <functional>
#include <string>

#include "components/controlpoint/FetchTrust.h"

class FetchTurns {
 public:
  using Trust = FetchTrust::Trust;
  // What a source did with its turn: whether it started a fetch, and whether it
  // still has fetches waiting (if not, it leaves the turns).
  struct Turn {
    bool started;
    bool waiting;
  };

  // `source`, not in the turns, now has fetches waiting: it joins the end of the
  // group of `trust`.
  void Join(const std::string& source, Trust trust);

  // `source` is now as trusted as `trust`: if it waits in a less trusted group, it
  // moves to the end of that of `trust`.
  void Promote(const std::string& source, Trust trust);

  // Gives the sources their turns (`take`) while `hasRoom`, the most trusted group
  // first, pass after pass over a group while any of its sources starts a fetch,
  // until no source can start one. `trustOf` tells a source's trust now. The
  // callbacks must not call back into this object.
  void Serve(const std::function<Trust(const std::string& source)>& trustOf,
             const std::function<bool()>& hasRoom,
             const std::function<Turn(const std::string& source)>& take);

  // The sources in the turns.
  size_t Size() const;

 private:
  static constexpr int kGroups = 3;

  // One pass over `group`; true when a source started a fetch or moved to a more
  // trusted group.
  bool Pass(int group, const std::function<Trust(const std::string& source)>& trustOf,
            const std::function<bool()>& hasRoom,
            const std::function<Turn(const std::string& source)>& take);

  std::deque<std::string> groups_[kGroups];
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_FETCHTURNS_H_
