// Tool: the tevds command line: picks the subcommand (Commands.h), runs it, and turns
// a CommandError into its message on standard error and its exit code.
//
//   tevds search [options]    tevds list [options]     tevds show UDN [options]
//   tevds check UDN [options] tevds forget UDN [options]  tevds settings [options]
//   tevds help [COMMAND]      tevds --help             tevds --version
//
// Standard output must be an OutputBuffer (see main.cpp): a command whose output
// could not be written ends with exit code 1.
#ifndef TEVDS_TOOLS_TEVDS_TOOL_H_
#define TEVDS_TOOLS_TEVDS_TOOL_H_

#include <string>
#include <vector>

class Tool {
 public:
  // Runs the command line `args` (without the program's name); returns the exit code.
  static int Run(const std::vector<std::string>& args);

 private:
  static int Dispatch(const std::vector<std::string>& args);
};

#endif  // TEVDS_TOOLS_TEVDS_TOOL_H_
