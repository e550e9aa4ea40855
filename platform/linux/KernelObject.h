// KernelObject: what a handle refers to, an object that can be waited on.
//
// Every member is called with HandleTable::Instance().Lock() held: that one lock
// guards the state of all kernel objects, so that a wait can look at several
// objects at once and see them consistently.
#ifndef TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_
#define TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  // Whether a wait on the object would be satisfied now.
  virtual bool IsSignalled() const = 0;
  // Applies the side effect of a satisfied wait (an auto-reset event resets).
  virtual void Acquire() {}
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_
