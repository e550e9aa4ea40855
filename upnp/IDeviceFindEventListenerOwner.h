// IDeviceFindEventListenerOwner: where the event sink reports the finder's events.
//
// Called on the control-point component's threads, at any time while the sink is
// connected; an implementation must only hand the event over (queue it) and return.
// `udn` is valid only during the call. There is no destructor slot: the sink never
// owns its owner.
#ifndef TEVDS_UPNP_IDEVICEFINDEVENTLISTENEROWNER_H_
#define TEVDS_UPNP_IDEVICEFINDEVENTLISTENEROWNER_H_

#include "platform/Platform.h"

class IDeviceFindEventListenerOwner {
 public:
  virtual long OnFinderNotice() = 0;
  virtual long OnDeviceAppeared(const wchar_t* udn) = 0;
  virtual long OnDeviceDisappeared(const wchar_t* udn) = 0;
  virtual long OnFinderReport(LONG first, LONG second) = 0;

 protected:
  ~IDeviceFindEventListenerOwner() = default;
};

#endif  // TEVDS_UPNP_IDEVICEFINDEVENTLISTENEROWNER_H_
