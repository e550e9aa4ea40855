#include "tools/tevds/Tool.h"

#include <iostream>

#include "tools/tevds/CheckCommand.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/CommonOptions.h"
#include "tools/tevds/ForgetCommand.h"
#include "tools/tevds/ListCommand.h"
#include "tools/tevds/OutputBuffer.h"
#include "tools/tevds/SearchCommand.h"
#include "tools/tevds/SettingsCommand.h"
#include "tools/tevds/ShowCommand.h"

#ifndef TEVDS_VERSION
#define TEVDS_VERSION "unknown"
#endif

Tool::Tool() {
  commands_.emplace_back(new SearchCommand());
  commands_.emplace_back(new ListCommand());
  commands_.emplace_back(new ShowCommand());
  commands_.emplace_back(new CheckCommand());
  commands_.emplace_back(new ForgetCommand());
  commands_.emplace_back(new SettingsCommand());
}

int Tool::Run(const std::vector<std::string>& args) {
  try {
    const int code = Dispatch(args);
    OutputBuffer::Check(std::cout);
    return code;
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

int Tool::Dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << CommonOptions::ToolHelp();
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "--help" || (first == "help" && args.size() == 1)) {
    std::cout << CommonOptions::ToolHelp();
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
