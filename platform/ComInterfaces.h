// The IUnknown of the COM objects of our own: AnswerQueryInterface, by the COM rules
// (the interfaces an object answers for hand out the same pointer with a new
// reference), and RefCounted, their reference count.
#ifndef TEVDS_PLATFORM_COMINTERFACES_H_
#define TEVDS_PLATFORM_COMINTERFACES_H_

#include <atomic>
#include <initializer_list>

#include "platform/Platform.h"

// Answers `iid` for `self`, which implements each of `answered` (IUnknown among them):
// S_OK with *object = self and a reference more; E_NOINTERFACE with *object null for
// any other IID; E_POINTER for a null `object`.
template <typename Interface>
HRESULT AnswerQueryInterface(Interface* self, REFIID iid,
                             std::initializer_list<const IID*> answered, void** object) {
  if (object == nullptr) return E_POINTER;
  for (const IID* candidate : answered) {
    if (IsEqualIID(iid, *candidate)) {
      *object = self;
      self->AddRef();
      return S_OK;
    }
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// RefCounted<Interface>: AddRef and Release of an object that implements
// `Interface`, with an atomic count that starts at `initial` (1: the creator's
// reference); the object deletes itself when Release brings the count to 0. Both may
// be called on any thread.
template <typename Interface>
class RefCounted : public Interface {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  explicit RefCounted(ULONG initial = 1) : references_(initial) {}
  virtual ~RefCounted() = default;

 private:
  std::atomic<ULONG> references_;
};

#endif  // TEVDS_PLATFORM_COMINTERFACES_H_
