#include "tools/tevds/Command.h"

#include <iostream>

#include "tools/tevds/ExitCode.h"

int Command::Run(const std::vector<std::string>& args) {
  ArgumentParser parser = MakeParser();
  if (!parser.Parse(args)) {
    std::cout << parser.Help();
    return kExitOk;
  }
  return Execute(parser);
}

std::string Command::Help() const { return MakeParser().Help(); }

ArgumentParser Command::MakeParser() const {
  ArgumentParser parser(Name(), Description());
  Declare(&parser);
  return parser;
}
