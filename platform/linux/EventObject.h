// EventObject: the kernel object behind CreateEventW. A manual-reset event stays
// signalled until Reset; an auto-reset event is reset by the one wait it satisfies.
// Every member needs the kernel lock (see KernelObject).
#ifndef TEVDS_PLATFORM_LINUX_EVENTOBJECT_H_
#define TEVDS_PLATFORM_LINUX_EVENTOBJECT_H_

#include "platform/linux/KernelObject.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class EventObject final : public KernelObject {
 public:
  EventObject(bool manualReset, bool signalled)
      : manualReset_(manualReset), signalled_(signalled) {}

  bool IsSignalled() const override { return signalled_; }
  void Acquire() override;

  // The caller wakes the waiters after Set (HandleTable::NotifyAll).
  void Set() { signalled_ = true; }
  void Reset() { signalled_ = false; }

 private:
  const bool manualReset_;
  bool signalled_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_EVENTOBJECT_H_
