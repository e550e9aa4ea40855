#include "tools/tevds/ListCommand.h"

#include <iostream>

#include "tools/tevds/CommonOptions.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/DeviceListing.h"
#include "tools/tevds/ExitCode.h"

const char* ListCommand::Description() const {
  return "Shows the media servers and renderers recorded in the database: status\n"
         "(present, absent, expired), type, friendly name, IP and MAC address, the\n"
         "connection status of the last capability collection with its meaning, and\n"
         "the numbers of Source and Sink capabilities. Present devices come first;\n"
         "expired ones only with --all.";
}

void ListCommand::Declare(ArgumentParser* parser) const {
  CommonOptions::DeclareDatabase(parser);
  parser->AddFlag("all", "show expired devices too");
  parser->AddFlag("json", "print a JSON array of devices instead of the table");
  parser->AddNotes(CommonOptions::Notes());
}

int ListCommand::Execute(const ArgumentParser& arguments) {
  const std::unique_ptr<DeviceDatabase> database =
      DeviceDatabase::Open(DeviceDatabase::ResolvePath(arguments.Value("db")));
  const DeviceListing listing(database->ReadDevices(), arguments.Has("all"));
  if (arguments.Has("json")) {
    listing.PrintJson(std::cout);
  } else {
    listing.PrintTable(std::cout);
  }
  return kExitOk;
}
