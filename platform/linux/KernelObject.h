// KernelObject: what a handle refers to, an object that can be waited on.
//
// Every member is called with HandleTable::Instance().Lock() held: that one lock
// guards the state of all kernel objects, so that a wait can look at several
// objects at once and see them consistently.
#ifndef TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_
#define TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_

namespace tevds_platform __attribute__((visibility("hidden"))) {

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

}  // namespace )

#endif  // TEVDS_PLATFORM_LINUX_KERNELOBJECT_H_
