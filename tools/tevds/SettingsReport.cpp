/*
 * Compares the settings file with the catalogue in both directions. The constructor first makes a
 * row for each catalogue setting, with its value in effect and where that comes from, then checks
 * each value of the file and collects warnings. The two print methods only write out what was
 * collected, so they can be called in either order. A value of the wrong type appears in both
 * results: its row shows the default and a warning says why.
 */
#include "tools/tevds/SettingsReport.h"

#include <stdint.h>
#include <stdio.h>
#include <wctype.h>

#include <algorithm>
#include <sstream>

#include "platform/Utf8Text.h"
#include "tools/tevds/TablePrinter.h"

namespace {

// The edits (insertions, deletions, changes) that turn `a` into `b`, case ignored.
size_t EditDistance(const std::wstring& a, const std::wstring& b) {
  // Levenshtein distance kept in a single row: after pass i, row[j] is the distance between the
  // first i characters of `a` and the first j of `b`. "Pth" and "Path" are 1 apart.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous pass's row[j - 1], which the current pass has already overwritten when
    // row[j] is worked out.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same =
          towlower(static_cast<wint_t>(a[i - 1])) == towlower(static_cast<wint_t>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The candidate nearest to `text`, when it is at most `most` edits away.
const wchar_t* Nearest(const std::wstring& text, const std::vector<const wchar_t*>& candidates,
                       size_t most) {
  const wchar_t* nearest = nullptr;
  // Starting one above the limit makes the strict comparison below refuse anything farther than
  // `most`: with 2, a candidate 3 edits away is not taken. Of equally near candidates the first
  // wins, and null means none was near enough.
  size_t best = most + 1;
  for (const wchar_t* candidate : candidates) {
    const size_t distance = EditDistance(text, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

std::string FullKey(const std::wstring& key) { return "HKEY_LOCAL_MACHINE\\" + ToUtf8(key); }

std::string Quoted(const std::wstring& text) { return "\"" + ToUtf8(text) + "\""; }

bool IsNumber(SettingsCatalogue::Kind kind) { return kind != SettingsCatalogue::Text; }

DWORD DwordOf(const TevRegFileValue& value) {
  DWORD number = 0;
  for (size_t i = 0; i < 4 && i < value.data.size(); ++i) {
    // The lowest byte comes first: 10 00 00 00 (hex) is 16. Missing bytes count as zero.
    number |= static_cast<DWORD>(value.data[i]) << (8 * i);
  }
  return number;
}

std::wstring TextOf(const TevRegFileValue& value) {
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data.data()),
                    value.data.size() / sizeof(wchar_t));
  return text.substr(0, text.find(L'\0'));
}

std::string ValueText(const SettingsCatalogue::Setting& setting, const TevRegFileValue& value) {
  if (setting.kind == SettingsCatalogue::Text) return Quoted(TextOf(value));
  const DWORD number = DwordOf(value);
  // The same four bytes read differently by kind: 0xFFFFFFFF is 4294967295 as Unsigned and -1 as
  // Signed.
  return setting.kind == SettingsCatalogue::Unsigned ? std::to_string(number)
                                                     : std::to_string(static_cast<int32_t>(number));
}

std::string TypeText(DWORD type) {
  switch (type) {
    case REG_SZ:
      return "a text (REG_SZ)";
    case REG_DWORD:
      return "a number (dword:)";
    case REG_EXPAND_SZ:
      return "an expandable text (hex(2):)";
    case REG_MULTI_SZ:
      return "a list of texts (hex(7):)";
    case REG_BINARY:
      return "bytes (hex:)";
    default:
      return "a value of type " + std::to_string(type);
  }
}

// The digits after "dword:" when they read as a decimal number but are no full,
// eight-digit hexadecimal number as regedit writes one.
bool LooksDecimal(const std::wstring& written, DWORD number) {
  const size_t colon = written.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring digits = written.substr(colon + 1);
  // "dword:5000" is suspect, as it means 20480. Eight digits are taken as meant in hexadecimal,
  // and below 10 both readings give the same number, so neither is reported.
  return digits.size() < 8 && number >= 10 &&
         std::all_of(digits.begin(), digits.end(),
                     [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

SettingsReport::SettingsReport(const SettingsFile& file) : path_(file.path()) {
  for (const SettingsCatalogue::Setting& setting : SettingsCatalogue::All()) AddRow(setting, file);
  for (const TevRegFileValue& value : file.values()) CheckValue(value);
}

size_t SettingsReport::PrintWarnings(std::ostream& err) const {
  for (const std::string& warning : warnings_) {
    err << "tevds: warning: settings file " << path_ << ": " << warning << "\n";
  }
  // The settings command turns this count into its exit code, with 0 meaning success.
  return warnings_.size();
}

void SettingsReport::AddRow(const SettingsCatalogue::Setting& setting, const SettingsFile& file) {
  const bool text = setting.kind == SettingsCatalogue::Text;
  // Starts from the default, which stays unless the file holds the value with the type expected.
  // The row keeps a pointer to the setting, which is fine because the catalogue's table is never
  // destroyed before the program ends.
  Row row{&setting, text ? "\"" + setting.defaultValue + "\"" : setting.defaultValue, "default"};
  const TevRegFileValue* value = file.Find(setting.key, setting.name);
  if (value != nullptr && value->type == (text ? REG_SZ : REG_DWORD)) {
    row.value = ValueText(setting, *value);
    row.from = "line " + std::to_string(value->line);
  }
  rows_.push_back(std::move(row));
}

void SettingsReport::CheckValue(const TevRegFileValue& value) {
  const SettingsCatalogue::Setting* setting = SettingsCatalogue::Find(value.key, value.name);
  if (setting == nullptr) {
    const std::vector<const wchar_t*> keys = SettingsCatalogue::Keys();
    const bool knownKey = std::any_of(keys.begin(), keys.end(), [&](const wchar_t* key) {
      return SettingsCatalogue::SameNoCase(key, value.key);
    });
    // Under a known key an unknown name is always reported; a similar name, at most 2 edits away,
    // is only added as a hint.
    if (knownKey) {
      std::vector<const wchar_t*> names;
      for (const SettingsCatalogue::Setting& other : SettingsCatalogue::All()) {
        if (SettingsCatalogue::SameNoCase(other.key, value.key)) names.push_back(other.name);
      }
      const wchar_t* nearest = Nearest(value.name, names, 2);
      Warn(value, Quoted(value.name) + " is no setting of " + FullKey(value.key) +
                      (nearest != nullptr ? " (did you mean " + Quoted(nearest) + "?)" : ""));
      return;
    }
    const wchar_t* nearest = Nearest(value.key, keys, 3);
    // An unknown key is reported when it resembles a catalogue key (at most 3 edits) or lies below
    // tevds's own prefix. Other keys are passed over silently, since the file may hold values that
    // are not for tevds.
    if (nearest != nullptr || SettingsCatalogue::IsTevdsKey(value.key)) {
      Warn(value, "tevds reads no key " + FullKey(value.key) +
                      (nearest != nullptr ? " (did you mean " + FullKey(nearest) + "?)" : ""));
    }
    return;
  }
  const DWORD wanted = IsNumber(setting->kind) ? REG_DWORD : REG_SZ;
  if (value.type != wanted) {
    Warn(value,
         Quoted(value.name) + " holds " + TypeText(value.type) + " where " + TypeText(wanted) +
             " is read: it counts as absent, so the default " +
             (wanted == REG_SZ ? "\"" + setting->defaultValue + "\"" : setting->defaultValue) +
             " applies");
    return;
  }
  // Reached only when the type is right, so this concerns a number that is valid but perhaps not
  // the one intended.
  if (wanted == REG_DWORD && LooksDecimal(value.written, DwordOf(value))) {
    const std::wstring digits = value.written.substr(value.written.find(L':') + 1);
    char hex[16];
    // Reads the digits as decimal and writes them as a full dword: 5000 becomes 00001388.
    // LooksDecimal lets through at most seven digits, so the result fits in eight hexadecimal
    // digits and in the buffer.
    snprintf(hex, sizeof(hex), "%08lx", strtoul(ToUtf8(digits).c_str(), nullptr, 10));
    Warn(value, Quoted(value.name) + "=" + ToUtf8(value.written) +
                    " is hexadecimal, as every dword of a .reg file: it means " +
                    std::to_string(DwordOf(value)) + "; for " + ToUtf8(digits) +
                    " write dword:" + hex);
  }
}

void SettingsReport::Warn(const TevRegFileValue& value, const std::string& problem) {
  warnings_.push_back("line " + std::to_string(value.line) + ": " + problem);
}

void SettingsReport::PrintTable(std::ostream& out) const {
  bool first = true;
  for (const wchar_t* key : SettingsCatalogue::Keys()) {
    TablePrinter table;
    for (const char* heading : {"  NAME", "VALUE", "FROM", "MEANING"}) table.AddColumn(heading);
    for (const Row& row : rows_) {
      // Uses the same comparison as Keys, so a row whose key is spelled in another case still
      // lands in its group.
      if (!SettingsCatalogue::SameNoCase(row.setting->key, key)) continue;
      table.AddRow({"  " + ToUtf8(row.setting->name), row.value, row.from, row.setting->meaning});
    }
    out << (first ? "" : "\n") << FullKey(key) << "\n";
    table.Print(out);
    first = false;
  }
}
