// ComponentLimits: the bounds that keep one device, or one sender of SSDP messages,
// from taking the component's memory, connections or time. Each is a REG_DWORD value
// of the component's key (ComponentKey), read when a finder is created; an absent
// value, or 0, means the default.
//
//   MaxDescriptionBytes     1048576  a description larger than this is not loaded
//                                    ("not understood"); its reading stops there
//   MaxActionAnswerBytes    8388608  an action's answer larger than this fails the
//                                    call ("not understood"); its reading stops there
//   ParallelFetches         16       description fetches sending their request and
//                                    reading the answer at once, in all
//   FetchesPerHost          2        description fetches in flight to one HTTP host,
//                                    connecting or not
//   FetchesPerSource        4        ... for the devices one SSDP sender announced
//   QueuedFetchesPerSource  32       fetches waiting for one sender (as many as it
//                                    may have devices); more are tried again later
//   ParallelConnects        256      fetches connecting to their hosts at once (or
//                                    connected and waiting for one of the
//                                    ParallelFetches), apart from those
//   ConnectMilliseconds     1000     a fetch for a sender and host never heard of
//                                    fails when its connection is not up by then
//   NewDevicesPerSecond     2        new root devices taken from one SSDP sender per
//                                    second, after a first burst of
//   NewDeviceBurst          32       devices: as many as one host may have tracked
//   DevicesPerSource        32       root devices tracked for one sender at once
//   MaxDevices              10000    root devices tracked by one search at once
//   MaxUnconfirmedDevices   512      ... whose description is not loaded yet (as
//                                    many again may wait to try once more)
//
// Both sizes count a body as it is decoded (a gzip-encoded one as it expands). Every
// fetch also ends at the finder's time-out (ICpFinder::SetTimeout), and every action
// call at its service's (ICpService::SetTimeout), however slowly the device sends. A
// new device heard while a bound of devices is reached waits for its turn with the
// message it sent (at most DevicesPerSource for one sender, MaxDevices in all) and is
// taken when it comes (NewDeviceAdmission).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_

#include <stddef.h>

struct ComponentLimits {
  size_t maxDescriptionBytes = 1 << 20;
  size_t maxActionAnswerBytes = 8 << 20;
  unsigned parallelFetches = 16;
  unsigned fetchesPerHost = 2;
  unsigned fetchesPerSource = 4;
  unsigned queuedFetchesPerSource = 32;
  unsigned parallelConnects = 256;
  unsigned connectMilliseconds = 1000;
  unsigned newDevicesPerSecond = 2;
  unsigned newDeviceBurst = 32;
  unsigned devicesPerSource = 32;
  unsigned maxDevices = 10000;
  unsigned maxUnconfirmedDevices = 512;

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
          "description fetches sending and reading at once, in all");
    visit(L"FetchesPerHost", limits.fetchesPerHost,
          "description fetches in flight to one HTTP host");
    visit(L"FetchesPerSource", limits.fetchesPerSource,
          "description fetches in flight for the devices one SSDP sender announced");
    visit(L"QueuedFetchesPerSource", limits.queuedFetchesPerSource,
          "fetches waiting for one sender; more are tried again later");
    visit(L"ParallelConnects", limits.parallelConnects,
          "description fetches connecting to their hosts at once, apart from those");
    visit(L"ConnectMilliseconds", limits.connectMilliseconds,
          "a fetch for a sender and host never heard of fails when not connected by then");
    visit(L"NewDevicesPerSecond", limits.newDevicesPerSecond,
          "new root devices taken from one sender per second, after a first burst");
    visit(L"NewDeviceBurst", limits.newDeviceBurst, "the devices of that first burst");
    visit(L"DevicesPerSource", limits.devicesPerSource,
          "root devices tracked for one sender at once");
    visit(L"MaxDevices", limits.maxDevices, "root devices tracked by one search at once");
    visit(L"MaxUnconfirmedDevices", limits.maxUnconfirmedDevices,
          "... of them whose description is not loaded yet");
  }
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTLIMITS_H_
