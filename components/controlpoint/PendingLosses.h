// PendingLosses: the losses of root devices that a source reported while it went on
// running, waiting until the main loop has handled the message or timer behind them.
//
// GSSDP reports a device whose description URL changed as its USN leaving and,
// within the same call, coming back; a byebye, an expiry or a cache refresh is a loss
// that stays. So a loss is noted, a return of the same device on the same source
// cancels it, and what is still noted when the loop comes round is settled: taken in
// the order it was noted, each loss of a device on a source once however often it was
// noted.
//
// `Source` is a copyable value that compares equal for the same source; the search's
// is a reference to the control point, which keeps it (the key) from being reused
// while a loss of it waits. Plain data; the search uses it on the component thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_PENDINGLOSSES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_PENDINGLOSSES_H_

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

template <typename Source>
class PendingLosses {
 public:
  // `source` lost `udn`.
  void Note(const Source& source, const std::string& udn) {
    if (Find(source, udn) == losses_.end()) losses_.push_back(Loss{source, udn});
  }
  // `udn` is back on `source`: its loss there, if noted, is forgotten.
  void Cancel(const Source& source, const std::string& udn) {
    auto found = Find(source, udn);
    if (found != losses_.end()) losses_.erase(found);
  }
  // Moves the loss noted first into *source and *udn: true; false when none waits.
  bool TakeFirst(Source* source, std::string* udn) {
    if (losses_.empty()) return false;
    *source = std::move(losses_.front().source);
    *udn = std::move(losses_.front().udn);
    losses_.erase(losses_.begin());
    return true;
  }
  // Forgets every loss.
  void Clear() { losses_.clear(); }

 private:
  struct Loss {
    Source source;
    std::string udn;
  };
  typename std::vector<Loss>::iterator Find(const Source& source, const std::string& udn) {
    return std::find_if(losses_.begin(), losses_.end(),
                        [&](const Loss& loss) { return loss.source == source && loss.udn == udn; });
  }

  std::vector<Loss> losses_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_PENDINGLOSSES_H_
