/*
 * Keeps one queue of sources for each trust level, indexed by the enum's value, and gives turns
 * from the front. Serve goes back to group 0 after a pass that made progress, and ends when there
 * is no room or a sweep over the groups brings none.
 */
#include "components/controlpoint/FetchTurns.h"

#include <algorithm>
#include <utility>

void FetchTurns::Join(const std::string& source, Trust trust) {
  groups_[static_cast<int>(trust)].push_back(source);
}

void FetchTurns::Promote(const std::string& source, Trust trust) {
  // Only less trusted groups are searched: a source at `trust` or above keeps its place, and one
  // that is not waiting is not added.
  for (int group = static_cast<int>(trust) + 1; group < kGroups; ++group) {
    std::deque<std::string>& turns = groups_[group];
    auto found = std::find(turns.begin(), turns.end(), source);
    if (found == turns.end()) continue;
    turns.erase(found);
    Join(source, trust);
    return;
  }
}

void FetchTurns::Serve(const std::function<Trust(const std::string& source)>& trustOf,
                       const std::function<bool()>& hasRoom,
                       const std::function<Turn(const std::string& source)>& take) {
  // After any progress the most trusted group is looked at again: a fetch that
  // ended (a place came free) or a source that gained trust goes to the front.
  bool progress = true;
  while (progress && hasRoom()) {
    progress = false;
    for (int group = 0; group < kGroups && !progress && hasRoom(); ++group) {
      progress = Pass(group, trustOf, hasRoom, take);
    }
  }
}

bool FetchTurns::Pass(int group, const std::function<Trust(const std::string& source)>& trustOf,
                      const std::function<bool()>& hasRoom,
                      const std::function<Turn(const std::string& source)>& take) {
  std::deque<std::string>& turns = groups_[group];
  bool progress = false;
  // The count is fixed beforehand, so a source put back at the end waits for the next pass: with
  // A, B and C queued, A gets no second turn before C.
  for (size_t left = turns.size(); left > 0 && hasRoom(); --left) {
    std::string source = std::move(turns.front());
    turns.pop_front();
    const int now = static_cast<int>(trustOf(source));
    if (now != group) {
      groups_[now].push_back(std::move(source));
      // The more trusted group it joined goes first.
      if (now < group) return true;
      continue;
    }
    const Turn turn = take(source);
    progress = progress || turn.started;
    // A source that waits but started nothing goes back without counting as progress; otherwise
    // Serve would never end.
    if (turn.waiting) turns.push_back(std::move(source));
  }
  return progress;
}

size_t FetchTurns::Size() const {
  size_t size = 0;
  for (const auto& group : groups_) size += group.size();
  return size;
}
