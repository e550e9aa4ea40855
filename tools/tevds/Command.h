// Command: one subcommand of the tevds tool, run from its CommandSpec.
//
// A command runs with its arguments parsed. Its output goes to standard output;
// failures are thrown as CommandError.
#ifndef TEVDS_TOOLS_TEVDS_COMMAND_H_
#define TEVDS_TOOLS_TEVDS_COMMAND_H_

#include <string>
#include <vector>

#include "tools/tevds/ArgumentParser.h"
#include "tools/tevds/CommandSpec.h"

class Command {
 public:
  explicit Command(const CommandSpec& spec) : spec_(spec) {}
  virtual ~Command() = default;

  const char* Name() const { return spec_.name; }

  // Parses `args` (what follows the command's name) and runs the command, or prints
  // its help. Returns the exit code; throws CommandError.
  int Run(const std::vector<std::string>& args);
  // The command's --help text.
  std::string Help() const { return spec_.MakeParser().Help(); }

 protected:
  virtual int Execute(const ArgumentParser& arguments) = 0;

 private:
  const CommandSpec& spec_;
};

#endif  // TEVDS_TOOLS_TEVDS_COMMAND_H_
