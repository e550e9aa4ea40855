/*
 * Turns off an auto-reset event once a wait takes it.
 */
#include "platform/linux/EventObject.h"

namespace tevds_platform {

void EventObject::Acquire() {
  if (!manualReset_) signalled_ = false;
}

}  // namespace tevds_platform
