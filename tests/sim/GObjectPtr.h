// GObjectPtr: owns one reference to a GObject and drops it when it goes.
#ifndef TEVDS_TESTS_SIM_GOBJECTPTR_H_
#define TEVDS_TESTS_SIM_GOBJECTPTR_H_

#include <glib-object.h>

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over the reference `object` carries.
  explicit GObjectPtr(T* object) : object_(object) {}
  ~GObjectPtr() { reset(); }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Drops the held reference and takes over the one `object` carries.
  void reset(T* object = nullptr) {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = object;
  }

 private:
  T* object_ = nullptr;
};

#endif  // TEVDS_TESTS_SIM_GOBJECTPTR_H_
