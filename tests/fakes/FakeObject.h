// FakeObject: the reference count and the process-wide live-object count that every
// fake COM object of the fake control-point component shares.
//
// Each fake object counts itself from construction to destruction in LiveCount().
// A test notes LiveCount() before it starts, drops its own references (and its
// FakeComponent) at the end, and asserts that the count is back where it was: that
// shows that the code under test released every object the fake handed out.
//
// Objects start with a reference count of 0 and are made by their class's Create()
// functions, which hand the first reference to a ComPtr. The object deletes itself
// when Release brings the count back to 0. Reference counting is atomic; every
// operation may be called on any thread.
#ifndef TEVDS_TESTS_FAKES_FAKEOBJECT_H_
#define TEVDS_TESTS_FAKES_FAKEOBJECT_H_

#include <atomic>
#include <chrono>

#include "platform/Platform.h"

class FakeObject {
 public:
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  // The number of fake objects alive in this process.
  static long LiveCount();
  // The object's current reference count (a snapshot).
  ULONG RefCount() const { return references_.load(); }

  // How long the fakes' Wait...() operations wait unless told otherwise.
  static constexpr std::chrono::milliseconds kDefaultWait{10000};

 protected:
  FakeObject();
  virtual ~FakeObject();

  // The implementations of IUnknown's AddRef and Release: each returns the new count;
  // ReleaseObject calls LastReferenceReleased when the count reaches 0.
  ULONG AddRefObject();
  ULONG ReleaseObject();
  // Deletes the object. A fake that outlives its references to stay readable
  // overrides it.
  virtual void LastReferenceReleased() { delete this; }

 private:
  std::atomic<ULONG> references_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEOBJECT_H_
