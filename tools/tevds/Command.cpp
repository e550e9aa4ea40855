/*
 * Parses a command's arguments, then either prints its help or hands the parser to Execute.
 */
#include "tools/tevds/Command.h"

#include <iostream>

#include "tools/tevds/ExitCode.h"

int Command::Run(const std::vector<std::string>& args) {
  ArgumentParser parser = spec_.MakeParser();
  if (!parser.Parse(args)) {
    std::cout << parser.Help();
    return kExitOk;
  }
  return Execute(parser);
}
