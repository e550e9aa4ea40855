// CheckCommand: "tevds check UDN", a connection check of one recorded device.
//
// The library checks only a device that the running search has found present, so
// the command starts a search, waits for the device to be recorded again, queues
// CheckDeviceConnection, waits for OnConnectionChecked, and prints the outcome that
// the library stored: the device's connection_status and its meaning.
#include <string.h>

#include <chrono>
#include <iostream>
#include <string>

#include "db/ServerTables.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/EventPrinter.h"
#include "tools/tevds/OutputBuffer.h"
#include "tools/tevds/ProgressLine.h"
#include "tools/tevds/SearchSession.h"
#include "tools/tevds/SearchSetup.h"

namespace {

bool Names(const SearchEvent& event, const std::string& udn, bool checked) {
  if (event.udn != udn) return false;
  if (checked) return event.kind == SearchEvent::Checked;
  return event.kind == SearchEvent::Added || event.kind == SearchEvent::Updated;
}

// Prints the session's callbacks until one for `udn` comes (OnConnectionChecked
// when `checked`, else OnDeviceAdded or OnDeviceUpdated), the time is up or a stop
// signal came. True when the callback came; throws CommandError (ExitFailure) on a
// stop signal and when standard output was closed.
bool WaitFor(SearchSession* session, EventPrinter* printer, const std::string& udn, bool checked,
             std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<SearchEvent> events = session->Wait(until);
    printer->Print(events);
    for (const SearchEvent& event : events) {
      if (Names(event, udn, checked)) return true;
    }
    session->ThrowIfOutputClosed();
    if (session->Signal() != 0) {
      throw CommandError(ExitFailure, std::string("interrupted by ") +
                                          strsignal(session->Signal()) + ": no check made");
    }
  }
  return false;
}

}  // namespace

int RunCheck(const ArgumentParser& arguments) {
  const std::string udn = arguments.Positional(0);
  const long seconds = arguments.Seconds("seconds", DefaultCheckSeconds);
  SearchSetup setup(arguments, SearchSetup::Existing);
  DeviceDatabase* database = &setup.database();
  if (!database->FindDevice(udn)) {
    throw CommandError(ExitFailure, "no device " + udn + " is recorded in " + database->path() +
                                        " ('tevds list' shows the recorded devices)");
  }
  ProgressLine progress(std::cout, false);
  EventPrinter printer(std::cout, *database, progress);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  SearchSession session(setup.diagnostics());
  printer.Note("waiting up to " + std::to_string(seconds) + " s for " + udn +
               " to answer the search");
  if (!WaitFor(&session, &printer, udn, false, until)) {
    printer.Print(session.Stop());
    throw CommandError(ExitFailure, udn + " did not answer the search within " +
                                        std::to_string(seconds) +
                                        " s: it is not present, so it was not checked");
  }
  printer.Note("checking the connection of " + udn);
  const bool checked = session.Check(udn) && WaitFor(&session, &printer, udn, true, until);
  printer.Print(session.Stop());
  if (!checked) {
    throw CommandError(ExitFailure, "the check of " + udn + " reached no outcome within " +
                                        std::to_string(seconds) +
                                        " s (the device could not be loaded again)");
  }
  const std::optional<DeviceRecord> device = database->FindDevice(udn);
  const std::optional<long long> status = device ? device->connectionStatus : std::nullopt;
  std::cout << udn << ": connection status " << DeviceCodes::ConnectionText(status) << "; "
            << (device ? device->sourceCount : 0) << " Source and "
            << (device ? device->sinkCount : 0) << " Sink capabilities\n";
  OutputBuffer::Check(std::cout);
  return status == CollectionSucceeded ? ExitOk : ExitFailure;
}
