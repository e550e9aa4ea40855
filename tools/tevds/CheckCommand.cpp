#include "tools/tevds/CheckCommand.h"

#include <string.h>

#include <iostream>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/DeviceCodes.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/ExitCode.h"
#include "tools/tevds/OutputBuffer.h"
#include "tools/tevds/ProgressLine.h"
#include "tools/tevds/SearchSetup.h"

namespace {

bool Names(const SearchEvent& event, const std::string& udn, bool checked) {
  if (event.udn != udn) return false;
  if (checked) return event.kind == SearchEvent::kChecked;
  return event.kind == SearchEvent::kAdded || event.kind == SearchEvent::kUpdated;
}

}  // namespace

int CheckCommand::Execute(const ArgumentParser& arguments) {
  const std::string udn = arguments.Positional(0);
  const long seconds = arguments.Seconds("seconds", CommandSpec::kDefaultCheckSeconds);
  SearchSetup setup(arguments, SearchSetup::kExisting);
  DeviceDatabase* database = &setup.database();
  if (!database->FindDevice(udn)) {
    throw CommandError(kExitFailure, "no device " + udn + " is recorded in " + database->path() +
                                         " ('tevds list' shows the recorded devices)");
  }
  ProgressLine progress(std::cout, false);
  EventPrinter printer(std::cout, *database, progress);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  SearchSession session;
  printer.Note("waiting up to " + std::to_string(seconds) + " s for " + udn +
               " to answer the search");
  if (!WaitFor(&session, &printer, udn, false, until)) {
    printer.Print(session.Stop());
    throw CommandError(kExitFailure, udn + " did not answer the search within " +
                                         std::to_string(seconds) +
                                         " s: it is not present, so it was not checked");
  }
  printer.Note("checking the connection of " + udn);
  const bool checked = session.Check(udn) && WaitFor(&session, &printer, udn, true, until);
  printer.Print(session.Stop());
  if (!checked) {
    throw CommandError(kExitFailure, "the check of " + udn + " reached no outcome within " +
                                         std::to_string(seconds) +
                                         " s (the device could not be loaded again)");
  }
  const std::optional<DeviceRecord> device = database->FindDevice(udn);
  const std::optional<long long> status = device ? device->connectionStatus : std::nullopt;
  std::cout << udn << ": connection status " << DeviceCodes::ConnectionText(status) << "; "
            << (device ? device->sourceCount : 0) << " Source and "
            << (device ? device->sinkCount : 0) << " Sink capabilities\n";
  OutputBuffer::Check(std::cout);
  return status == 0 ? kExitOk : kExitFailure;
}

bool CheckCommand::WaitFor(SearchSession* session, EventPrinter* printer, const std::string& udn,
                           bool checked, std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until) {
    const std::vector<SearchEvent> events = session->Wait(until);
    printer->Print(events);
    for (const SearchEvent& event : events) {
      if (Names(event, udn, checked)) return true;
    }
    session->ThrowIfOutputClosed();
    if (session->Signal() != 0) {
      throw CommandError(kExitFailure, std::string("interrupted by ") +
                                           strsignal(session->Signal()) + ": no check made");
    }
  }
  return false;
}
