// CheckCommand: "tevds check UDN", a connection check of one recorded device.
//
// The library checks only a device that the running search has found present, so
// the command starts a search, waits for the device to be recorded again, queues
// CheckDeviceConnection, waits for OnConnectionChecked, and prints the outcome that
// the library stored: the device's connection_status and its meaning.
#ifndef TEVDS_TOOLS_TEVDS_CHECKCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_CHECKCOMMAND_H_

#include <chrono>
#include <string>

#include "tools/tevds/Command.h"
#include "tools/tevds/EventPrinter.h"
#include "tools/tevds/SearchEvent.h"
#include "tools/tevds/SearchSession.h"

class CheckCommand : public Command {
 public:
  CheckCommand() : Command(CommandSpec::kCheck) {}

 protected:
  int Execute(const ArgumentParser& arguments) override;

 private:
  // Prints the session's callbacks until one for `udn` comes (OnConnectionChecked
  // when `checked`, else OnDeviceAdded or OnDeviceUpdated), the time is up or a stop
  // signal came. True when the callback came; throws CommandError (kExitFailure) on
  // a stop signal and when standard output was closed.
  static bool WaitFor(SearchSession* session, EventPrinter* printer, const std::string& udn,
                      bool checked, std::chrono::steady_clock::time_point until);
};

#endif  // TEVDS_TOOLS_TEVDS_CHECKCOMMAND_H_
