// SettingsCommand: "tevds settings", every setting's value in effect and where it
// comes from, and the mistakes of the settings file (SettingsReport).
#include <iostream>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/SettingsReport.h"

int RunSettings(const ArgumentParser& arguments) {
  const SettingsFile file(arguments.Value("settings"));
  const SettingsReport report(file);
  std::cout << "settings file " << file.Description() << "\n\n";
  report.PrintTable(std::cout);
  std::cout.flush();
  return report.PrintWarnings(std::cerr) == 0 ? ExitOk : ExitFailure;
}
