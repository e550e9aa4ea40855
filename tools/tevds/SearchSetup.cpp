/*
 * Turns the command line into a library ready to search: settings, interfaces and database are
 * checked in turn, and a failure throws before the later steps run. Only then is the library given
 * its set-up, with the descriptor whose lines the session will read.
 */
#include "tools/tevds/SearchSetup.h"

#include <iostream>

#include "tools/tevds/NetworkInterfaces.h"
#include "tools/tevds/SettingsReport.h"

SearchSetup::SearchSetup(const ArgumentParser& arguments, DatabaseUse use)
    : settings_(arguments.Value("settings")), interfaces_(arguments.Value("interface")) {
  // The returned count is ignored: mistakes in the file do not stop a search.
  SettingsReport(settings_).PrintWarnings(std::cerr);
  if (!interfaces_.empty()) NetworkInterfaces::Check(interfaces_);
  // One path serves both the tool's own connection and the library's set-up below.
  const std::string path = settings_.DatabasePath(arguments.Value("db"));
  database_ = use == CreateWhenMissing ? DeviceDatabase::OpenOrCreate(path, &created_)
                                       : DeviceDatabase::Open(path);
  database_->RequireWritable();
  diagnostics_.reset(new LibraryDiagnostics());
  LibrarySettings::HostSetup setup;
  setup.database = path;
  setup.interfaces = interfaces_;
  setup.diagnostics = diagnostics_->descriptor();
  setup.verbose = arguments.Has("verbose");
  library_.reset(new LibrarySettings(settings_, setup));
}

std::string SearchSetup::Description() const {
  return "database " + database_->path() + ", settings " + settings_.Description() +
         (interfaces_.empty() ? "" : ", interface " + interfaces_);
}
