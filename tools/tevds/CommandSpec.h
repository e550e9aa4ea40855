// CommandSpec: a subcommand of the tevds tool as its help shows it: its name, its
// line in the list of commands, the paragraph of its help and its arguments. The
// commands run from these (Command), and the man page is written from them, so the
// two never differ.
#ifndef TEVDS_TOOLS_TEVDS_COMMANDSPEC_H_
#define TEVDS_TOOLS_TEVDS_COMMANDSPEC_H_

#include <vector>

#include "tools/tevds/ArgumentParser.h"

struct CommandSpec {
  const char* name;
  const char* summary;
  const char* description;
  void (*declare)(ArgumentParser* parser);

  // A parser with the command's arguments declared.
  ArgumentParser MakeParser() const;

  // The defaults of --poll (search) and --seconds (check).
  static constexpr long kDefaultPollSeconds = 30;
  static constexpr long kDefaultCheckSeconds = 30;

  static const CommandSpec kSearch;
  static const CommandSpec kList;
  static const CommandSpec kShow;
  static const CommandSpec kCheck;
  static const CommandSpec kForget;
  static const CommandSpec kSettings;

  // Every command, in the order of the tool's help.
  static const std::vector<const CommandSpec*>& All();
};

#endif  // TEVDS_TOOLS_TEVDS_COMMANDSPEC_H_
