/*
 * A thread-local pointer to the caller's slot links constructor, Offer and destructor, and a slot
 * already filled ignores later messages.
 */
#include "components/controlpoint/RequestCapture.h"

namespace {

thread_local GObjectRef<SoupMessage>* openSlot = nullptr;

}  // namespace

RequestCapture::RequestCapture(GObjectRef<SoupMessage>* slot) { openSlot = slot; }

RequestCapture::~RequestCapture() { openSlot = nullptr; }

void RequestCapture::Offer(SoupMessage* message) {
  if (openSlot == nullptr || *openSlot) return;
  *openSlot = GObjectRef<SoupMessage>::Share(message);
}
