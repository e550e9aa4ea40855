// CommonOptions: the options and help notes that several commands share, and the
// tool's help texts built from the command specs.
#ifndef TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_
#define TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_

#include <string>

#include "tools/tevds/ArgumentParser.h"

class CommonOptions {
 public:
  // --db FILE and --settings FILE.reg, for every command that reads the database.
  static void DeclareDatabase(ArgumentParser* parser);
  // --settings FILE.reg alone.
  static void DeclareSettings(ArgumentParser* parser);
  // -i/--interface NAME and -v/--verbose, for the commands that search.
  static void DeclareSearch(ArgumentParser* parser);
  // The exit codes and environment variables, for the end of every help text.
  static std::string Notes();
  // The help of the tool itself ("tevds --help").
  static std::string ToolHelp();
  // The tool's summary line, for the help and the man page.
  static const char ToolSummary[];
  // The paragraph under the tool's synopsis.
  static const char ToolDescription[];
};

#endif  // TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_
