// GObjectRef<T>: owns one reference to a GObject and drops it on every way out.
//
// The holder is not thread safe, and neither is dropping a reference to most GUPnP
// objects: the control-point component creates, uses and destroys its holders on
// its component thread only (see ComponentThread), and moves them elsewhere only as
// opaque values.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_GOBJECTREF_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_GOBJECTREF_H_

#include <glib-object.h>

#include <vector>

template <typename T>
class GObjectRef {
 public:
  GObjectRef() : object_(nullptr) {}
  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GObjectRef& operator=(GObjectRef other) noexcept {
    T* old = object_;
    object_ = other.object_;
    other.object_ = old;
    return *this;
  }
  ~GObjectRef() { Reset(); }

  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectRef Adopt(T* object) {
    GObjectRef held;
    held.object_ = object;
    return held;
  }
  // Takes a reference of its own (for a "transfer none" result).
  static GObjectRef Share(T* object) {
    GObjectRef held;
    held.object_ = object;
    if (object != nullptr) g_object_ref(object);
    return held;
  }

  T* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Holders of the same object are equal.
  bool operator==(const GObjectRef& other) const { return object_ == other.object_; }
  void Reset() {
    T* old = object_;
    object_ = nullptr;
    if (old != nullptr) g_object_unref(old);
  }
  // Gives up the reference without dropping it: the caller owns it now.
  T* Detach() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_;
};

// Takes over the references of a "transfer full" GList of `T`s, and the list. GUPnP
// builds its device and service lists by prepending, so the holders come in the
// reverse order of the list: document order.
template <typename T>
std::vector<GObjectRef<T>> AdoptReversedList(GList* list) {
  std::vector<GObjectRef<T>> objects;
  list = g_list_reverse(list);
  for (GList* item = list; item != nullptr; item = item->next) {
    objects.push_back(GObjectRef<T>::Adopt(static_cast<T*>(item->data)));
  }
  g_list_free(list);
  return objects;
}

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_GOBJECTREF_H_
