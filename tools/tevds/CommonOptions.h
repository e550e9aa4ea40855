// CommonOptions: the options and help notes that several commands share.
#ifndef TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_
#define TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_

#include <string>

#include "tools/tevds/ArgumentParser.h"

class CommonOptions {
 public:
  // --db FILE.
  static void DeclareDatabase(ArgumentParser* parser);
  // --interface NAME and --settings FILE.reg, for the commands that search.
  static void DeclareSearch(ArgumentParser* parser);
  // The exit codes and environment variables, for the end of every help text.
  static std::string Notes();
};

#endif  // TEVDS_TOOLS_TEVDS_COMMONOPTIONS_H_
