// Tool: the tevds command line: picks the subcommand, runs it, and turns a
// CommandError into its message on standard error and its exit code.
//
//   tevds search [options]    tevds list [options]     tevds show UDN [options]
//   tevds check UDN [options] tevds forget UDN [options]  tevds settings [options]
//   tevds help [COMMAND]      tevds --help             tevds --version
//
// Standard output must be an OutputBuffer (see main.cpp): a command whose output
// could not be written ends with exit code 1.
#ifndef TEVDS_TOOLS_TEVDS_TOOL_H_
#define TEVDS_TOOLS_TEVDS_TOOL_H_

#include <memory>
#include <string>
#include <vector>

#include "tools/tevds/Command.h"

class Tool {
 public:
  Tool();

  // Runs the command line `args` (without the program's name); returns the exit code.
  int Run(const std::vector<std::string>& args);

 private:
  Command* Find(const std::string& name) const;
  int Dispatch(const std::vector<std::string>& args);

  std::vector<std::unique_ptr<Command>> commands_;
};

#endif  // TEVDS_TOOLS_TEVDS_TOOL_H_
