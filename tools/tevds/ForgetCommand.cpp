// ForgetCommand: "tevds forget UDN", removes a device from the database: its row,
// the rows of the devices embedded in it and their capabilities, in one
// transaction. Works on the database alone.
#include <iostream>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/SettingsFile.h"

int RunForget(const ArgumentParser& arguments) {
  const std::string udn = arguments.Positional(0);
  const SettingsFile settings(arguments.Value("settings"));
  const std::unique_ptr<DeviceDatabase> database =
      DeviceDatabase::Open(settings.DatabasePath(arguments.Value("db")));
  database->RequireWritable();
  const DeviceDatabase::Forgotten forgotten = database->Forget(udn);
  if (forgotten.devices == 0) {
    throw CommandError(ExitFailure, "no device " + udn + " is recorded in " + database->path() +
                                        " ('tevds list' shows the recorded devices)");
  }
  std::cout << "forgot " << udn << ": " << forgotten.devices
            << (forgotten.devices == 1 ? " device" : " devices") << " and "
            << forgotten.capabilities
            << (forgotten.capabilities == 1 ? " capability" : " capabilities") << "\n";
  return ExitOk;
}
