// LibrarySettings: the settings the tool hands the library for one search: the
// settings file with the host set-up of the command line added after it (the
// database, the interfaces of --interface, where the diagnostics go and, by
// --verbose, whether they are all said or only the warnings of changes not stored),
// so that a later line overrides what the file says.
//
// The copy is an unlinked temporary file reached through /proc/self/fd, so nothing
// is left behind, however the tool ends. The constructor points TEVDS_REGISTRY_FILE
// at it: construct it on the main thread before the search starts any thread. The
// variable keeps naming the copy after the object is gone.
#ifndef TEVDS_TOOLS_TEVDS_LIBRARYSETTINGS_H_
#define TEVDS_TOOLS_TEVDS_LIBRARYSETTINGS_H_

#include <string>

#include "tools/tevds/SettingsFile.h"

class LibrarySettings {
 public:
  struct HostSetup {
    std::string database;    // the database file
    std::string interfaces;  // comma-separated interface names; empty: the file's
    // The descriptor the library writes its diagnostics to (LibraryDiagnostics): the
    // warnings always, everything with `verbose`. -1: none, and with `verbose`
    // everything on standard error.
    int diagnostics = -1;
    bool verbose = false;
  };

  // Throws CommandError (ExitSettings) when the copy cannot be made.
  LibrarySettings(const SettingsFile& file, const HostSetup& setup);
  ~LibrarySettings();
  LibrarySettings(const LibrarySettings&) = delete;
  LibrarySettings& operator=(const LibrarySettings&) = delete;

 private:
  static std::string Content(const SettingsFile& file, const HostSetup& setup);

  int copy_ = -1;
};

#endif  // TEVDS_TOOLS_TEVDS_LIBRARYSETTINGS_H_
