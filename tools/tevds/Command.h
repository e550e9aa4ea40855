// Command: one subcommand of the tevds tool (search, list, check).
//
// A command declares its arguments on an ArgumentParser and runs with them parsed.
// Its output goes to standard output; failures are thrown as CommandError.
#ifndef TEVDS_TOOLS_TEVDS_COMMAND_H_
#define TEVDS_TOOLS_TEVDS_COMMAND_H_

#include <string>
#include <vector>

#include "tools/tevds/ArgumentParser.h"

class Command {
 public:
  virtual ~Command() = default;

  virtual const char* Name() const = 0;
  // One line for the tool's list of commands.
  virtual const char* Summary() const = 0;

  // Parses `args` (what follows the command's name) and runs the command, or prints
  // its help. Returns the exit code; throws CommandError.
  int Run(const std::vector<std::string>& args);
  // The command's --help text.
  std::string Help() const;

 protected:
  // The paragraph under the synopsis in the help text.
  virtual const char* Description() const = 0;
  virtual void Declare(ArgumentParser* parser) const = 0;
  virtual int Execute(const ArgumentParser& arguments) = 0;

 private:
  ArgumentParser MakeParser() const;
};

#endif  // TEVDS_TOOLS_TEVDS_COMMAND_H_
