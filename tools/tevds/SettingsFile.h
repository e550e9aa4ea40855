// SettingsFile: the settings file (.reg) from which the library, its control-point
// component and the host's set-up take their values, as the tool reads it.
//
// On Linux the registry is a file in the .reg export format, named by the
// environment variable TEVDS_REGISTRY_FILE, /etc/tevds/registry.reg by default. A
// file that cannot be parsed would make the library fall back to its defaults
// without a word, so the tool refuses it, naming the line. The file is read once,
// when the object is made.
#ifndef TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_
#define TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

class SettingsFile {
 public:
  // The file the library reads now: TEVDS_REGISTRY_FILE when set and not empty,
  // else /etc/tevds/registry.reg.
  static std::string CurrentPath();

  // Reads `option` (--settings) when it is not empty, and it must exist; else the
  // current file, when it exists. Throws CommandError (ExitSettings) for a missing
  // --settings file, a file that cannot be read, or one that cannot be parsed (with
  // its line number).
  explicit SettingsFile(const std::string& option);

  const std::string& path() const { return path_; }
  bool exists() const { return exists_; }
  // Where the settings come from, for the user: the file's name, with
  // " (absent: defaults)" when it does not exist.
  std::string Description() const;
  // The file's bytes as UTF-8 (a UTF-16 file converted); empty when it does not exist.
  const std::string& utf8() const { return utf8_; }

  // Every value the file holds, in the order of its lines.
  const std::vector<TevRegFileValue>& values() const { return values_; }
  // The value `name` of the key `key` (below HKEY_LOCAL_MACHINE), both compared
  // without regard to case; null when the file holds none.
  const TevRegFileValue* Find(const std::wstring& key, const std::wstring& name) const;
  // The text of a REG_SZ value up to its first NUL, as UTF-8; none when the value
  // is absent or of another type.
  std::optional<std::string> Text(const std::wstring& key, const std::wstring& name) const;

  // The database file: `option` (--db) when not empty, else the one the library
  // opens with these settings.
  std::string DatabasePath(const std::string& option) const;

 private:
  std::string path_;
  bool exists_ = false;
  std::string utf8_;
  std::vector<TevRegFileValue> values_;
};

#endif  // TEVDS_TOOLS_TEVDS_SETTINGSFILE_H_
