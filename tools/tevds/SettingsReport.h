// SettingsReport: what a settings file means to tevds: for every setting of the
// catalogue the value in effect and where it comes from, and the mistakes the file
// holds, which the library would pass over without a word:
//   - a value that no setting has under a key of tevds (a misspelt name or key);
//   - a value of the wrong type, which counts as absent, so the default applies;
//   - a dword written as if decimal: .reg files write dword values in hexadecimal,
//     so dword:86400 is 549888.
#ifndef TEVDS_TOOLS_TEVDS_SETTINGSREPORT_H_
#define TEVDS_TOOLS_TEVDS_SETTINGSREPORT_H_

#include <ostream>
#include <string>
#include <vector>

#include "tools/tevds/SettingsCatalogue.h"
#include "tools/tevds/SettingsFile.h"

class SettingsReport {
 public:
  struct Row {
    const SettingsCatalogue::Setting* setting;
    std::string value;  // numbers in decimal, texts quoted
    std::string from;   // "default" or "line N"
  };

  explicit SettingsReport(const SettingsFile& file);

  const std::vector<Row>& rows() const { return rows_; }
  // Each as "line N: what is wrong", in the order of the lines.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The settings key by key, each a table of NAME VALUE FROM MEANING.
  void PrintTable(std::ostream& out) const;
  // Writes each warning to `err` as "tevds: warning: settings file F: line N: ...";
  // returns how many there were.
  size_t PrintWarnings(std::ostream& err) const;

 private:
  void AddRow(const SettingsCatalogue::Setting& setting, const SettingsFile& file);
  void CheckValue(const TevRegFileValue& value);
  void Warn(const TevRegFileValue& value, const std::string& problem);

  std::string path_;
  std::vector<Row> rows_;
  std::vector<std::string> warnings_;
};

#endif  // TEVDS_TOOLS_TEVDS_SETTINGSREPORT_H_
