// SettingsCommand: "tevds settings", every setting's value in effect and where it
// comes from, and the mistakes of the settings file (SettingsReport).
#ifndef TEVDS_TOOLS_TEVDS_SETTINGSCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_SETTINGSCOMMAND_H_

#include <ostream>
#include <string>

#include "tools/tevds/Command.h"
#include "tools/tevds/SettingsFile.h"

class SettingsCommand : public Command {
 public:
  SettingsCommand() : Command(CommandSpec::kSettings) {}

  // Writes each mistake of `file` to `err` as "tevds: warning: settings file F:
  // line N: ..."; returns how many there were.
  static size_t Warn(const SettingsFile& file, std::ostream& err);

 protected:
  int Execute(const ArgumentParser& arguments) override;
};

#endif  // TEVDS_TOOLS_TEVDS_SETTINGSCOMMAND_H_
