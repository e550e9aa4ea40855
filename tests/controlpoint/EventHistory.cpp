/*
 * Boils recorded events down to a string of letters for one UDN. The wait rebuilds that string
 * from the whole event list at each wake-up and hands it to the caller's predicate.
 */
#include "tests/controlpoint/EventHistory.h"

#include "upnp/UPnPCPLib.h"

std::string History(const std::vector<EventRecorder::Event>& events, const std::wstring& udn) {
  std::string history;
  for (const EventRecorder::Event& event : events) {
    if (event.udn != udn) continue;
    if (event.id == DISPID_CpDeviceAppeared) history += 'A';
    if (event.id == DISPID_CpDeviceDisappeared) history += 'D';
  }
  return history;
}

std::string History(const EventRecorder& recorder, const std::wstring& udn) {
  return History(recorder.Events(), udn);
}

bool WaitForHistory(const EventRecorder& recorder, const std::wstring& udn,
                    const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout) {
  // `done` runs with the recorder's lock held, so it must not call back into the recorder.
  return recorder.WaitUntil(
      [&](const std::vector<EventRecorder::Event>& events) { return done(History(events, udn)); },
      timeout);
}
