// SettingsFile: the registry file from which the library (and its control-point
// component) read their settings, checked before the tool starts a search.
//
// On Linux the registry is a file in the .reg export format, named by the
// environment variable TEVDS_REGISTRY_FILE, /etc/tevds/registry.reg by default. A
// file that cannot be parsed would make the library fall back to its defaults
// without a word, so the tool refuses it instead, naming the line.
//
// To restrict the search to network interfaces, the tool hands the library a copy
// of the settings file with the control point's "Interfaces" value added (key
// HKEY_LOCAL_MACHINE\SOFTWARE\tevds\ControlPoint). The copy is an unlinked temporary
// file reached through /proc/self/fd, so nothing is left behind, however the tool
// ends. One thread; construct before the search starts.
#ifndef TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_
#define TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_

#include <string>

class SettingsFile {
 public:
  static const char kDefaultPath[];

  // The file the library reads now: TEVDS_REGISTRY_FILE when set and not empty,
  // else kDefaultPath.
  static std::string CurrentPath();

  // Checks the settings and makes them the library's: `settingsPath` when not empty
  // (it must exist), else the current file (when it exists). `interfaces`, when not
  // empty, is a comma-separated list of interface names to search on; each must
  // exist. Sets TEVDS_REGISTRY_FILE for this process. Throws CommandError
  // (kExitSettings) for a missing or unreadable file, a parse error (with its line
  // number), or an unknown interface.
  SettingsFile(const std::string& settingsPath, const std::string& interfaces);
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // The file the library now reads.
  const std::string& path() const { return path_; }
  // Where the settings come from, for the user: the file's name, "(absent: defaults)"
  // when it does not exist, and the interfaces searched on.
  std::string Description() const;

 private:
  static void Check(const std::string& path, const std::string& shownName);
  static void CheckInterfaces(const std::string& interfaces);
  static std::string ReadAsUtf8(const std::string& path);
  void WriteWithInterfaces(const std::string& base, const std::string& interfaces);

  std::string path_;
  std::string description_;
  int copy_ = -1;
};

#endif  // TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_
