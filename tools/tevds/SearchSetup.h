// SearchSetup: what the searching commands (search, check) do before they start
// the library, in this order, so that nothing is created for a command that fails:
// read and check the settings file (its mistakes are warned of on standard error),
// check the interfaces of --interface, open (for search: or create) the database and
// make sure it can be written, and hand the library its settings (LibrarySettings),
// its diagnostics going to the tool (LibraryDiagnostics).
//
// Construct it on the main thread before any other thread is started.
#ifndef TEVDS_TOOLS_TEVDS_SEARCHSETUP_H_
#define TEVDS_TOOLS_TEVDS_SEARCHSETUP_H_

#include <memory>
#include <string>

#include "tools/tevds/ArgumentParser.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/LibraryDiagnostics.h"
#include "tools/tevds/LibrarySettings.h"
#include "tools/tevds/SettingsFile.h"

class SearchSetup {
 public:
  enum DatabaseUse { Existing, CreateWhenMissing };

  // Throws CommandError: ExitSettings, ExitUsage (interfaces) or ExitDatabase.
  SearchSetup(const ArgumentParser& arguments, DatabaseUse use);

  DeviceDatabase& database() { return *database_; }
  LibraryDiagnostics& diagnostics() { return *diagnostics_; }
  // Whether the database was created.
  bool created() const { return created_; }
  // "database F, settings S[, interface I]", for the user.
  std::string Description() const;

 private:
  SettingsFile settings_;
  std::string interfaces_;
  bool created_ = false;
  std::unique_ptr<DeviceDatabase> database_;
  std::unique_ptr<LibraryDiagnostics> diagnostics_;
  std::unique_ptr<LibrarySettings> library_;
};

#endif  // TEVDS_TOOLS_TEVDS_SEARCHSETUP_H_
