// FakeCallScript<Op>: the scripted failures of a fake's operations (Op is the
// fake's enum of operations), and the count of their calls.
//
// Each fake owns one and forwards its Fail / FailNth / ReturnNull / Restore /
// CallCount to it (a fake with several operations through FakeScripting). The
// operation implementations call Enter() once per call, whatever its arguments, and
// answer as the returned FakeCallOutcome says. A failure scripted for the nth call
// wins over one scripted for every call; either wins over ReturnNull. Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKECALLSCRIPT_H_
#define TEVDS_TESTS_FAKES_FAKECALLSCRIPT_H_

#include <map>
#include <mutex>

#include "platform/Platform.h"
#include "tests/fakes/FakeCallOutcome.h"

template <typename Op>
class FakeCallScript {
 public:
  // Every later call of `op` answers `result` (normally a failure code) with its
  // out-value empty.
  void Fail(Op op, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[op].failAlways = true;
    entries_[op].always = result;
  }
  // The nth call of `op` (counted from 1 over the object's life, calls made before
  // this included) answers `result`; the other calls are not affected.
  void FailNth(Op op, int nth, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[op].nth[nth] = result;
  }
  // Calls of `op` succeed with a null BSTR, no object or VARIANT_FALSE.
  void ReturnNull(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[op].null = true;
  }
  // Undoes Fail, FailNth and ReturnNull for `op`; the call count stays.
  void Restore(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[op];
    int calls = entry.calls;
    entry = Entry();
    entry.calls = calls;
  }
  // Counts one call of `op` and tells how it is to be answered.
  FakeCallOutcome Enter(Op op) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_[op];
    ++entry.calls;
    FakeCallOutcome outcome;
    auto nth = entry.nth.find(entry.calls);
    if (nth != entry.nth.end()) {
      outcome.fail = true;
      outcome.result = nth->second;
    } else if (entry.failAlways) {
      outcome.fail = true;
      outcome.result = entry.always;
    }
    outcome.null = entry.null;
    return outcome;
  }
  // The number of calls of `op` so far.
  int Count(Op op) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = entries_.find(op);
    return entry == entries_.end() ? 0 : entry->second.calls;
  }

 private:
  struct Entry {
    int calls = 0;
    bool failAlways = false;
    HRESULT always = S_OK;
    std::map<int, HRESULT> nth;
    bool null = false;
  };

  mutable std::mutex mutex_;
  std::map<Op, Entry> entries_;
};

#endif  // TEVDS_TESTS_FAKES_FAKECALLSCRIPT_H_
