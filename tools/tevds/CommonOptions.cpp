/*
 * Declares the options that several commands share and composes the tool's help. The three
 * declaring methods add to a parser the caller owns, and DeclareDatabase includes DeclareSettings.
 * ToolHelp joins the description, a line for each entry of Command::All and the text of Notes,
 * which the commands also put in their own help.
 */
#include "tools/tevds/CommonOptions.h"

#include <sstream>

#include "platform/HostSetupKeys.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceDatabase.h"

const char CommonOptions::ToolSummary[] =
    "find UPnP media servers and renderers and show what was recorded";

const char CommonOptions::ToolDescription[] =
    "tevds finds the UPnP media servers and renderers on the local network with\n"
    "the tevds library and shows what the library recorded in its database.";

// A command that calls this must not call DeclareSettings as well, or --settings would be declared
// twice.
void CommonOptions::DeclareDatabase(ArgumentParser* parser) {
  parser->AddOption("db", "FILE",
                    std::string("the database (default: the \"Path\" of the settings' key "
                                "HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Database, else ") +
                        host_setup::DefaultDatabasePath + ")");
  DeclareSettings(parser);
}

void CommonOptions::DeclareSettings(ArgumentParser* parser) {
  // The std::string around the first literal makes the + signs join text; two plain literals or
  // char pointers cannot be added.
  parser->AddOption("settings", "FILE.reg",
                    std::string("the settings file (default: $") +
                        host_setup::RegistryFileVariable + ", else " +
                        host_setup::DefaultRegistryFile + ")");
}

void CommonOptions::DeclareSearch(ArgumentParser* parser) {
  parser->AddOption("interface", "NAME",
                    "search on this network interface only (several: NAME,NAME; "
                    "default: every interface that is up)",
                    'i');
  parser->AddFlag("verbose",
                  "say on standard error why the library does nothing or stops, besides the "
                  "warnings of changes it could not store",
                  'v');
}

// The exit codes are written out by hand and must be kept in step with ExitCode.
std::string CommonOptions::Notes() {
  return "exit status:\n"
         "  0 done   1 no good result, or the output failed   2 bad arguments\n"
         "  3 database problem, a damaged file among them (PRAGMA integrity_check;\n"
         "    quick_check for a file of more than " +
         std::to_string(DeviceDatabase::IntegrityCheckLimitBytes >> 20) +
         " MiB)\n"
         "  4 settings file problem\n"
         "\n"
         "environment:\n"
         "  TEVDS_REGISTRY_FILE   the settings file, when --settings is not given";
}

std::string CommonOptions::ToolHelp() {
  std::ostringstream help;
  help << "usage: tevds COMMAND [OPTIONS]\n"
          "       tevds --version\n\n"
       << ToolDescription << "\n\ncommands:\n";
  for (const Command& command : Command::All()) {
    std::string name = command.name;
    // Pads the name to a column of ten: "search" gets four blanks, "settings" two. A longer name
    // would be cut and one of exactly ten would touch its summary, so names need nine letters at
    // most.
    name.resize(10, ' ');
    help << "  " << name << command.summary << "\n";
  }
  help << "\n'tevds COMMAND --help' tells more about a command; 'tevds --version' prints\n"
          "the version.\n\n"
       << Notes() << "\n";
  return help.str();
}
