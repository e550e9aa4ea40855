/*
 * Turns a command line into an exit code. Dispatch answers help and version requests itself and
 * hands other names to a Command, while Run is the place where exceptions become messages and
 * codes.
 */
#include "tools/tevds/Tool.h"

#include <iostream>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/CommonOptions.h"
#include "tools/tevds/OutputBuffer.h"

#ifndef TEVDS_VERSION
#define TEVDS_VERSION "unknown"
#endif

int Tool::Run(const std::vector<std::string>& args) {
  try {
    const int code = Dispatch(args);
    // Stands inside the try block, so an output failure thrown here is reported like a failed
    // command.
    OutputBuffer::Check(std::cout);
    return code;
  } catch (const CommandError& error) {
    // Flushed first so that output already made comes before the message when both go to one
    // terminal.
    std::cout.flush();
    std::cerr << "tevds: " << error.what() << std::endl;
    return error.code();
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "tevds: unexpected failure: " << error.what() << std::endl;
    return ExitFailure;
  }
}

int Tool::Dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    // A missing command is a usage error, so the help goes to standard error; help that was asked
    // for goes to standard output.
    std::cerr << CommonOptions::ToolHelp();
    return ExitUsage;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "--help" || (first == "help" && args.size() == 1)) {
    std::cout << CommonOptions::ToolHelp();
    return ExitOk;
  }
  if (first == "--version") {
    std::cout << "tevds " << TEVDS_VERSION << "\n";
    return ExitOk;
  }
  if (first == "help") {
    if (args.size() > 2) throw CommandError(ExitUsage, "help: takes one command name");
    // args[1] exists: "help" alone was answered above, and more than two words threw.
    const Command* command = Command::Find(args[1]);
    if (command == nullptr) {
      throw CommandError(ExitUsage, "help: no command '" + args[1] + "' (see 'tevds --help')");
    }
    std::cout << command->MakeParser().Help();
    return ExitOk;
  }
  const Command* command = Command::Find(first);
  if (command == nullptr) {
    throw CommandError(ExitUsage, "no command '" + first + "' (see 'tevds --help')");
  }
  // The command sees only what follows its name: "show X --json" passes on X and --json.
  return command->Run(std::vector<std::string>(args.begin() + 1, args.end()));
}
