// ChangeAttempts: stores one change of a device-tracking handler (a device recorded,
// a root device's departure, a check's outcome, an expiry, the reset at a search's
// start). Its step is a run of statements that the database takes whole or not at
// all; when the database refuses it as busy (or locked) beyond the retries of
// ExecSQLEx, the step is run again after dbri milliseconds (at least 10), and again,
// until it is stored, fails for another reason or the search stops. A lock that
// another program holds for longer than dbrc x dbri (a long import, a backup) then
// delays the change instead of losing it. Nothing else runs meanwhile: the worker
// handles one item at a time, so no later change of the same device (nor of any
// other) overtakes it, and the host hears of each change after it is stored, in
// order.
//
// The waits between steps are on the engine's stopEvent, so StopSearch ends them at
// once. A handler run outside a search has no stop event to end them with; its step
// runs once.
//
// The diagnostics' warnings (engine/ChangeWarning.h) say once that the change is not
// stored yet, and say when it was stored after all. What a change that was not stored
// at all is about (which devices) only the caller knows: it says so with
// WarnNotStored.
//
// Worker thread only, inside a handler run.
#ifndef TEVDS_TRACKING_CHANGEATTEMPTS_H_
#define TEVDS_TRACKING_CHANGEATTEMPTS_H_

#include <stdint.h>

#include <chrono>
#include <functional>
#include <string>

#include "engine/ChangeWarning.h"
#include "engine/DeviceSearcherImplBase.h"

class ChangeAttempts {
 public:
  // What a step returns when a stop came between its statements (its transaction is
  // rolled back). Otherwise a step returns 0 when it stored the change (or found
  // nothing to store), or the SQLite result of the statement that refused it.
  static constexpr int32_t Stopped = -1;

  // The change `kind` of the device `udn`, as the device reported it (for the
  // warnings), by a handler of `engine`, which must outlive the object. A change that
  // is no one device's is named by `subject` instead ("the maintenance pass"; `udn`
  // is then unused).
  ChangeAttempts(const DeviceSearcherImplBase& engine, ChangeWarning::Kind kind, std::wstring udn,
                 std::wstring subject = std::wstring());
  virtual ~ChangeAttempts() = default;
  ChangeAttempts(const ChangeAttempts&) = delete;
  ChangeAttempts& operator=(const ChangeAttempts&) = delete;

  // Runs `step` as said above. True when it stored the change; false when it was
  // refused for another reason than busy, or the search stopped before it was stored.
  bool Store(const std::function<int32_t()>& step);

  // Warns that the change was not stored, and why: the refusal of the last step, or
  // the stop that ended the wait for a busy database. Says nothing of a step that the
  // stop cut off between its statements (Stopped): the database refused nothing. For
  // a change that was given up, after Store. The second form names the
  // device `udn` (as reported), one of those the change was about (each device of a
  // departed root, each device due to expire), as a change of the constructor's kind.
  void WarnNotStored() const;
  void WarnNotStored(const std::wstring& udn) const;
  // Warns that the change was not stored, for `refusal` (an SQLite result) met
  // before any step could run: the database could not be opened.
  void WarnRefused(int32_t refusal);

 private:
  bool Busy() const;
  bool WaitBeforeNextStep() const;
  // Warns of this change; of the change of `udn` when `subject` is empty.
  void Warn(ChangeWarning::State state, const std::wstring& detail) const;
  void WarnOf(const std::wstring& subject, const std::wstring& udn, ChangeWarning::State state,
              const std::wstring& detail) const;
  std::wstring NotStoredYetDetail() const;
  std::wstring NotStoredDetail() const;

  const DeviceSearcherImplBase& engine_;
  const ChangeWarning::Kind kind_;
  const std::wstring udn_;
  const std::wstring subject_;  // empty for a device's change
  int32_t refusal_ = 0;
  bool stopped_ = false;
};

#endif  // TEVDS_TRACKING_CHANGEATTEMPTS_H_
