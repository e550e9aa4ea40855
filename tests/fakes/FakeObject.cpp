/*
 * Keeps one atomic count per object and one for the process.
 */
#include "tests/fakes/FakeObject.h"

namespace {

std::atomic<long> liveObjects{0};

}  // namespace

long FakeObject::LiveCount() { return liveObjects.load(); }

FakeObject::FakeObject() : references_(0) { ++liveObjects; }

FakeObject::~FakeObject() { --liveObjects; }

ULONG FakeObject::AddRefObject() { return ++references_; }

ULONG FakeObject::ReleaseObject() {
  // The decrement's own value is tested, because a second read could touch an object another
  // thread has deleted.
  ULONG remaining = --references_;
  if (remaining == 0) LastReferenceReleased();
  return remaining;
}
