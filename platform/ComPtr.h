// ComPtr<T>: owns one counted reference to a COM interface.
//
// The holder releases its reference when it is destroyed, reset or assigned, so that
// no way out of a function leaks an interface. Out-parameters are filled through
// Out(), which first drops the reference held.
#ifndef TEVDS_PLATFORM_COMPTR_H_
#define TEVDS_PLATFORM_COMPTR_H_

#include "platform/Platform.h"

template <typename T>
class ComPtr {
 public:
  ComPtr() : pointer_(nullptr) {}
  // Takes a reference of its own on `pointer` (AddRef), the caller keeps its own.
  explicit ComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComPtr& operator=(ComPtr other) noexcept {
    T* old = pointer_;
    pointer_ = other.pointer_;
    other.pointer_ = old;
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already owns (no AddRef).
  static ComPtr Adopt(T* pointer) {
    ComPtr held;
    held.pointer_ = pointer;
    return held;
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Drops the reference held and returns the address to receive a new one.
  T** Out() {
    Reset();
    return &pointer_;
  }
  // The same, typed for QueryInterface and CoCreateInstance.
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  // Gives the reference to the caller, who must release it.
  T* Detach() {
    T* pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  void Reset() {
    T* old = pointer_;
    pointer_ = nullptr;
    if (old != nullptr) old->Release();
  }

  // Asks the held object for another interface. The result is empty on failure.
  template <typename U>
  HRESULT As(REFIID iid, ComPtr<U>* result) const {
    if (pointer_ == nullptr) return E_POINTER;
    return pointer_->QueryInterface(iid, result->OutVoid());
  }

 private:
  T* pointer_;
};

#endif  // TEVDS_PLATFORM_COMPTR_H_
