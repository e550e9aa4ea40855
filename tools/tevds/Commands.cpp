/*
 * Ties each subcommand's name and help to the function that declares its arguments and the
 * function that runs it. A name is looked up with Command::Find, and Command::Run then builds a
 * parser through MakeParser, which calls the entry's declare function, parses the arguments and
 * hands the parser to the entry's run function. The declare functions above the table combine
 * options of their own with the groups in CommonOptions. The entries stay constant once built, so
 * the table is the only state the methods share.
 */
#include "tools/tevds/Commands.h"

#include <iostream>
#include <string>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/CommonOptions.h"

namespace {

// The qualified CommonOptions::DeclareSearch below is a different function from this one: it adds
// --interface and --verbose with the letters i and v, so options added here need other letters.
void DeclareSearch(ArgumentParser* parser) {
  CommonOptions::DeclareDatabase(parser);
  parser->AddOption("seconds", "N", "stop after N seconds (default 0: run until Ctrl-C)", 'n');
  // The default in the help comes from DefaultPollSeconds, so the text reads 30 now and follows
  // the constant when it changes.
  parser->AddOption("poll", "SECONDS",
                    "send the search again every SECONDS seconds (default " +
                        std::to_string(DefaultPollSeconds) + "; 0: never)");
  CommonOptions::DeclareSearch(parser);
  parser->AddFlag("json",
                  "print one JSON object a line for each callback, and nothing else, on "
                  "standard output");
  parser->AddNotes(CommonOptions::Notes());
}

// The accepted words for --type and --status stand here only as help text, so a new type or status
// needs these two lines changed by hand.
void DeclareList(ArgumentParser* parser) {
  CommonOptions::DeclareDatabase(parser);
  parser->AddFlag("all", "show expired devices too");
  parser->AddOption("type", "TYPE", "only devices of this type: server or renderer");
  parser->AddOption("status", "STATUS", "only devices of this status: present, absent or expired");
  parser->AddFlag("json", "print a JSON array of devices instead of the table");
  parser->AddNotes(CommonOptions::Notes());
}

// DeclareDatabase brings --settings along with --db, because the settings file can name the
// database.
void DeclareShow(ArgumentParser* parser) {
  parser->AddPositional("UDN", "the device's UDN, as 'tevds list' shows it");
  CommonOptions::DeclareDatabase(parser);
  parser->AddFlag("json", "print a JSON object instead of the text");
  parser->AddNotes(CommonOptions::Notes());
}

// Takes the shared search options as well as a UDN, since a check has to find the device on the
// network first. Here --seconds defaults to 30, whereas for search it defaults to 0, which means
// no limit.
void DeclareCheck(ArgumentParser* parser) {
  parser->AddPositional("UDN", "the device's UDN, as 'tevds list' shows it");
  CommonOptions::DeclareDatabase(parser);
  parser->AddOption("seconds", "N",
                    "give up after N seconds (default " + std::to_string(DefaultCheckSeconds) + ")",
                    'n');
  CommonOptions::DeclareSearch(parser);
  parser->AddNotes(CommonOptions::Notes());
}

void DeclareForget(ArgumentParser* parser) {
  parser->AddPositional("UDN", "the device's UDN, as 'tevds list' shows it");
  CommonOptions::DeclareDatabase(parser);
  parser->AddNotes(CommonOptions::Notes());
}

// Declares --settings alone, so this is the one command without --db.
void DeclareSettings(ArgumentParser* parser) {
  CommonOptions::DeclareSettings(parser);
  parser->AddNotes(CommonOptions::Notes());
}

}  // namespace

const std::vector<Command>& Command::All() {
  // Built on the first call and kept until the program ends, so pointers to its entries stay
  // valid. Each entry is filled by position: name, summary, description, declare, run. The order
  // of the entries is also the order of the list in the tool's help.
  static const std::vector<Command> all = {
      {"search", "search the network, record what answers, print each change",
       "Searches the local network for UPnP media servers and media renderers\n"
       "with the tevds library, which records them and their Source and Sink\n"
       "capabilities in the database. Prints each callback as it comes (date and\n"
       "time, event, UDN, type, friendly name), sends the search again every --poll\n"
       "seconds, stops after --seconds or on Ctrl-C, and ends with the device\n"
       "table. Creates the database with the tevds schema when the file does not\n"
       "exist (its folder must exist), in WAL mode so that other programs can read\n"
       "it at any time.\n"
       "\n"
       "Each change the library could not store (a full disk, a read-only file, a\n"
       "lock held until the search stopped) is a warning on standard error that\n"
       "names the device; the count at the end calls none of those devices present,\n"
       "and the exit status is then 3.\n"
       "\n"
       "The search sends SSDP multicast and HTTP requests on the network\n"
       "interfaces it uses.",
       DeclareSearch, RunSearch},
      {"list", "show the recorded devices",
       "Shows the media servers and renderers recorded in the database: status\n"
       "(present, absent, expired), type, friendly name, IP and MAC address, the\n"
       "connection status of the last capability collection with its meaning, and\n"
       "the numbers of Source and Sink capabilities. Present devices come first;\n"
       "expired ones only with --all or --status expired.",
       DeclareList, RunList},
      {"show", "show one recorded device and its capabilities",
       "Shows everything recorded about the device UDN: its row of server_tbl and\n"
       "its Source and Sink capabilities (the protocolInfo entries of\n"
       "server_capability_tbl) in their order.",
       DeclareShow, RunShow},
      {"check", "check one recorded device's connection and capabilities",
       "Runs a connection check of the recorded device UDN: the library loads\n"
       "the device afresh from its description URL, collects its Source and Sink\n"
       "capabilities again and stores the outcome in its connection status, which\n"
       "is then printed with its meaning. As the library checks present devices\n"
       "only, a search runs until the device has answered (at most --seconds).\n"
       "Exit status 0 when the capabilities were collected.",
       DeclareCheck, RunCheck},
      {"forget", "remove a device and its capabilities from the database",
       "Removes the device UDN from the database: its row, the rows of the devices\n"
       "embedded in it, and their capabilities, in one transaction. A device that\n"
       "is still on the network is recorded again when a search finds it.",
       DeclareForget, RunForget},
      {"settings", "show every setting's value in effect and where it comes from",
       "Shows every setting of the library, its control-point component and the\n"
       "host's set-up: the value in effect and where it comes from (the line of\n"
       "the settings file, or the default). Warns on standard error of values\n"
       "that no setting has, of values of the wrong type (which count as absent)\n"
       "and of dword values written as if decimal (dword values are hexadecimal).\n"
       "Exit status 1 when it warned.",
       DeclareSettings, RunSettings},
  };
  return all;
}

// Compares the whole name, case included: "list" is found, while "List" and "li" give null. The
// result points into the table, so the caller must not delete it.
const Command* Command::Find(const std::string& name) {
  for (const Command& command : All()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

ArgumentParser Command::MakeParser() const {
  ArgumentParser parser(name, description);
  // The parser starts with just the name and description; without this call it would know none of
  // the command's arguments.
  declare(&parser);
  return parser;
}

int Command::Run(const std::vector<std::string>& args) const {
  ArgumentParser parser = MakeParser();
  // A false result means that help was asked for, which counts as success: the text goes to
  // standard output and the command itself does not run.
  if (!parser.Parse(args)) {
    std::cout << parser.Help();
    return ExitOk;
  }
  // The command's exit code is passed on unchanged, and a CommandError it throws is not caught
  // here.
  return run(parser);
}
