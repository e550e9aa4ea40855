#include "tools/tevds/Tool.h"

#include <iostream>
#include <sstream>

#include "tools/tevds/CheckCommand.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/CommonOptions.h"
#include "tools/tevds/ListCommand.h"
#include "tools/tevds/SearchCommand.h"

#ifndef TEVDS_VERSION
#define TEVDS_VERSION "unknown"
#endif

Tool::Tool() {
  commands_.emplace_back(new SearchCommand());
  commands_.emplace_back(new ListCommand());
  commands_.emplace_back(new CheckCommand());
}

int Tool::Run(const std::vector<std::string>& args) {
  try {
    return Dispatch(args);
  } catch (const CommandError& error) {
    std::cout.flush();
    std::cerr << "tevds: " << error.what() << std::endl;
    return error.code();
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "tevds: unexpected failure: " << error.what() << std::endl;
    return kExitFailure;
  }
}

Command* Tool::Find(const std::string& name) const {
  for (const std::unique_ptr<Command>& command : commands_) {
    if (name == command->Name()) return command.get();
  }
  return nullptr;
}

std::string Tool::Help() const {
  std::ostringstream help;
  help << "usage: tevds COMMAND [OPTIONS]\n\n"
          "tevds finds the UPnP media servers and renderers on the local network with\n"
          "the tevds library and shows what the library recorded in its database.\n\n"
          "commands:\n";
  for (const std::unique_ptr<Command>& command : commands_) {
    std::string name = command->Name();
    name.resize(8, ' ');
    help << "  " << name << command->Summary() << "\n";
  }
  help << "\n'tevds COMMAND --help' tells more about a command.\n\n"
       << CommonOptions::Notes() << "\n";
  return help.str();
}

int Tool::Dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << Help();
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "--help" || (first == "help" && args.size() == 1)) {
    std::cout << Help();
    return kExitOk;
  }
  if (first == "--version") {
    std::cout << "tevds " << TEVDS_VERSION << "\n";
    return kExitOk;
  }
  if (first == "help") {
    if (args.size() > 2) throw CommandError(kExitUsage, "help: takes one command name");
    Command* command = Find(args[1]);
    if (command == nullptr) {
      throw CommandError(kExitUsage, "help: no command '" + args[1] + "' (see 'tevds --help')");
    }
    std::cout << command->Help();
    return kExitOk;
  }
  Command* command = Find(first);
  if (command == nullptr) {
    throw CommandError(kExitUsage, "no command '" + first + "' (see 'tevds --help')");
  }
  return command->Run(std::vector<std::string>(args.begin() + 1, args.end()));
}
