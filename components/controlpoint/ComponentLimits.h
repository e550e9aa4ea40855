// ComponentLimits: the bounds that keep one device, or one sender of SSDP messages,
// from taking the component's memory, connections or time. Each is a REG_DWORD value
// of the component's key (ComponentKey), read when a finder is created; an absent
// value, or 0, means the default.
//
//   MaxDescriptionBytes     1048576  a description larger than this is not loaded
//                                    ("not understood"); its reading stops there
//   MaxActionAnswerBytes    8388608  an action's answer larger than this fails the
//                                    call ("not understood"); its reading stops there
//   ParallelFetches         16       description fetches in flight at once, in all
//   FetchesPerHost          2        ... to one HTTP host
//   FetchesPerSource        4        ... for the devices one SSDP sender announced
//   QueuedFetchesPerSource  16       fetches waiting for one sender; more are dropped
//   NewDevicesPerSecond     2        new root devices taken from one SSDP sender per
//                                    second, after a first burst of
//   NewDeviceBurst          10       devices
//   DevicesPerSource        32       root devices tracked for one sender at once
//   MaxDevices              512      root devices tracked by one search at once
//
// Both sizes count a body as it is decoded (a gzip-encoded one as it expands). Every
// fetch also ends at the finder's time-out (ICpFinder::SetTimeout), and every action
// call at its service's (ICpService::SetTimeout), however slowly the device sends; a
// device heard while a bound is reached is left out quietly, and is taken once it
// announces itself again within the bounds.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_

#include <stddef.h>

struct ComponentLimits {
  size_t maxDescriptionBytes = 1 << 20;
  size_t maxActionAnswerBytes = 8 << 20;
  unsigned parallelFetches = 16;
  unsigned fetchesPerHost = 2;
  unsigned fetchesPerSource = 4;
  unsigned queuedFetchesPerSource = 16;
  unsigned newDevicesPerSecond = 2;
  unsigned newDeviceBurst = 10;
  unsigned devicesPerSource = 32;
  unsigned maxDevices = 512;

  // The defaults, overridden by the values present in the registry.
  static ComponentLimits Read();

  // Calls visit(name, field, meaning) for each bound of `limits` (a ComponentLimits,
  // const or not), in the order above: the name of its registry value, the field
  // that holds it and what it bounds. The one list of the bounds' names.
  template <typename Limits, typename Visit>
  static void ForEachBound(Limits& limits, Visit&& visit) {
    visit(L"MaxDescriptionBytes", limits.maxDescriptionBytes,
          "a larger device description is not loaded");
    visit(L"MaxActionAnswerBytes", limits.maxActionAnswerBytes,
          "a larger answer to an action fails the call as not understood");
    visit(L"ParallelFetches", limits.parallelFetches,
          "description fetches in flight at once, in all");
    visit(L"FetchesPerHost", limits.fetchesPerHost,
          "description fetches in flight to one HTTP host");
    visit(L"FetchesPerSource", limits.fetchesPerSource,
          "description fetches in flight for the devices one SSDP sender announced");
    visit(L"QueuedFetchesPerSource", limits.queuedFetchesPerSource,
          "fetches waiting for one sender; more are dropped");
    visit(L"NewDevicesPerSecond", limits.newDevicesPerSecond,
          "new root devices taken from one sender per second, after a first burst");
    visit(L"NewDeviceBurst", limits.newDeviceBurst, "the devices of that first burst");
    visit(L"DevicesPerSource", limits.devicesPerSource,
          "root devices tracked for one sender at once");
    visit(L"MaxDevices", limits.maxDevices, "root devices tracked by one search at once");
  }
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_
