// Commands: the subcommands of the tevds tool in one table: each with its name, its
// line in the list of commands, the paragraph of its help, its arguments and the
// function that runs it. The tool runs them (Tool), and its help and the man page
// are written from the same table, so that they never differ.
#ifndef TEVDS_TOOLS_TEVDS_COMMANDS_H_
#define TEVDS_TOOLS_TEVDS_COMMANDS_H_

#include <string>
#include <vector>

#include "tools/tevds/ArgumentParser.h"

struct Command {
  const char* name;
  const char* summary;
  const char* description;
  void (*declare)(ArgumentParser* parser);
  // Runs the command with its arguments parsed. Its output goes to standard output;
  // returns the exit code, and throws CommandError for a failure.
  int (*run)(const ArgumentParser& arguments);

  // A parser with the command's arguments declared.
  ArgumentParser MakeParser() const;
  // Parses `args` (what follows the command's name) and runs the command, or prints
  // its help.
  int Run(const std::vector<std::string>& args) const;

  // Every command, in the order of the tool's help.
  static const std::vector<Command>& All();
  // The command called `name`; null when there is none.
  static const Command* Find(const std::string& name);
};

// The defaults of --poll (search) and --seconds (check).
constexpr long DefaultPollSeconds = 30;
constexpr long DefaultCheckSeconds = 30;

// What the commands run, each in the source file named after it.
int RunSearch(const ArgumentParser& arguments);    // SearchCommand.cpp
int RunList(const ArgumentParser& arguments);      // ListCommand.cpp
int RunShow(const ArgumentParser& arguments);      // ShowCommand.cpp
int RunCheck(const ArgumentParser& arguments);     // CheckCommand.cpp
int RunForget(const ArgumentParser& arguments);    // ForgetCommand.cpp
int RunSettings(const ArgumentParser& arguments);  // SettingsCommand.cpp

#endif  // TEVDS_TOOLS_TEVDS_COMMANDS_H_
