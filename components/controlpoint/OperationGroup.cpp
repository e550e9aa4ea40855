/*
 * Keeps plain pointers to pending operations without owning them, so each must untrack itself
 * before it is destroyed; AbortAll walks a copy because Abort may change the list.
 */
#include "components/controlpoint/OperationGroup.h"

#include <algorithm>

void OperationGroup::Track(Operation* operation) { pending_.push_back(operation); }

void OperationGroup::Untrack(Operation* operation) {
  pending_.erase(std::remove(pending_.begin(), pending_.end(), operation), pending_.end());
}

void OperationGroup::AbortAll() {
  // An operation that completes at once untracks itself meanwhile.
  std::vector<Operation*> pending = pending_;
  for (Operation* operation : pending) {
    if (std::find(pending_.begin(), pending_.end(), operation) != pending_.end()) {
      operation->Abort();
    }
  }
}
