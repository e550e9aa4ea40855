#include "tools/tevds/SettingsCommand.h"

#include <iostream>

#include "tools/tevds/ExitCode.h"
#include "tools/tevds/SettingsReport.h"

size_t SettingsCommand::Warn(const SettingsFile& file, std::ostream& err) {
  const SettingsReport report(file);
  for (const std::string& warning : report.warnings()) {
    err << "tevds: warning: settings file " << file.path() << ": " << warning << "\n";
  }
  return report.warnings().size();
}

int SettingsCommand::Execute(const ArgumentParser& arguments) {
  const SettingsFile file(arguments.Value("settings"));
  const SettingsReport report(file);
  std::cout << "settings file " << file.Description() << "\n\n";
  report.PrintTable(std::cout);
  std::cout.flush();
  return Warn(file, std::cerr) == 0 ? kExitOk : kExitFailure;
}
