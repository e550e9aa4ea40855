// EventHistory: a device's events as a word, for tests that follow one device
// through appearing, moving and leaving: 'A' for each DeviceAppeared, 'D' for each
// DeviceDisappeared, in the order the recorder got them.
#ifndef TEVDS_TESTS_CONTROLPOINT_EVENTHISTORY_H_
#define TEVDS_TESTS_CONTROLPOINT_EVENTHISTORY_H_

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/controlpoint/EventRecorder.h"

std::string History(const std::vector<EventRecorder::Event>& events, const std::wstring& udn);
std::string History(const EventRecorder& recorder, const std::wstring& udn);

// Waits until `done` holds for the history of `udn`, or `timeout` passes; whether it
// held.
bool WaitForHistory(const EventRecorder& recorder, const std::wstring& udn,
                    const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout);

#endif  // TEVDS_TESTS_CONTROLPOINT_EVENTHISTORY_H_
