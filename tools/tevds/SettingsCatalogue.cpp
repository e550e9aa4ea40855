/*
 * Keeps one table of settings, built on first use, and answers every lookup from it. Keys reduces
 * the table to its distinct keys, and IsTevdsKey tests a key against that list and then against a
 * prefix. Key and name comparisons ignore case through SameNoCase. The order of the rows matters,
 * because Keys relies on the rows of one key standing together.
 */
#include "tools/tevds/SettingsCatalogue.h"

#include <wctype.h>

#include "components/controlpoint/ComponentLimits.h"
#include "engine/Settings.h"
#include "platform/HostSetupKeys.h"
#include "platform/Utf8Text.h"

namespace {

// A long long holds both signed and unsigned 32-bit values, so an unsigned default above
// 2147483647 does not turn negative.
std::string Number(long long value) { return std::to_string(value); }
std::string TextDefault(const wchar_t* text) { return ToUtf8(text); }

// The closing backslash limits the prefix test in IsTevdsKey to keys below this one.
const wchar_t TevdsKeys[] = L"SOFTWARE\\tevds\\";

}  // namespace

const std::vector<SettingsCatalogue::Setting>& SettingsCatalogue::All() {
  // The lambda runs once, on the first call, and the vector never changes afterwards, so the
  // pointers that Find returns into it stay valid.
  static const std::vector<Setting> all = [] {
    std::vector<Setting> settings = {
        {SettingsKeyPath, SettingDbBusyTimeout, Signed, Number(DefaultDbBusyTimeout),
         "database busy time-out in ms for each connection; negative: none"},
        {SettingsKeyPath, SettingDbRetryInterval, Signed, Number(DefaultDbRetryInterval),
         "ms between two tries of a write that found the database busy"},
        {SettingsKeyPath, SettingDbRetryCount, Signed, Number(DefaultDbRetryCount),
         "further tries of such a write"},
        {SettingsKeyPath, SettingMaintenanceInterval, Unsigned, Number(DefaultMaintenanceInterval),
         "ms between two maintenance passes"},
        {SettingsKeyPath, SettingRetentionSeconds, Unsigned,
         TextDefault(DefaultRetentionSecondsText),
         "seconds after which an absent device is marked expired"},
        {SettingsKeyPath, SettingFinderTimeout, Signed, Number(DefaultFinderTimeout),
         "time-out handed to the device finder (ms)"},
        {SettingsKeyPath, SettingServiceTimeout, Signed, Number(DefaultServiceTimeout),
         "time-out handed to a device's ConnectionManager (ms)"},
        {SettingsKeyPath, SettingEnableCollection, Signed, "1",
         "whether a new media server starts with capability collection enabled (0: no)"},
        {SettingsKeyPath, SettingAvVersion, Text, TextDefault(DefaultAvVersion),
         "version field of the identity headers"},
        {SettingsKeyPath, SettingAvCompany, Text, TextDefault(DefaultAvCompany),
         "company-name field of the identity headers"},
        {SettingsKeyPath, SettingAvModelName, Text, TextDefault(DefaultAvModelName),
         "model-name field of the identity headers"},
        {SettingsKeyPath, SettingAvModelVersion, Text, TextDefault(DefaultAvModelVersion),
         "model-version field of the identity headers"},
        {host_setup::DatabaseKey, host_setup::DatabasePath, Text, host_setup::DefaultDatabasePath,
         "the database file (it must exist with the tables of server.sql)"},
        {host_setup::ControlPointKey, host_setup::Interfaces, Text, "",
         "network interfaces to search on, comma-separated; empty: every one that is up"},
        {host_setup::ControlPointKey, host_setup::Ipv6, Unsigned, "0",
         "1: search on IPv6 link-local and unique local addresses too"},
        {host_setup::ControlPointKey, host_setup::SearchInterval, Unsigned,
         Number(host_setup::DefaultSearchIntervalSeconds),
         "seconds between the component's own searches, so that a device gone without a "
         "byebye is noticed although the host never polls; 0: none"},
    };
    // The control point's bounds at their defaults (0 in the registry also means these).
    const ComponentLimits defaults;
    // Names, defaults and meanings come from ForEachBound, so its bounds need no rows of their own
    // above. Name and meaning are kept as pointers, not copied, so they must live as long as the
    // catalogue. The values may differ in type, hence the generic parameter and the cast.
    ComponentLimits::ForEachBound(
        defaults, [&settings](const wchar_t* name, const auto& value, const char* meaning) {
          settings.push_back({host_setup::ControlPointKey, name, Unsigned,
                              Number(static_cast<long long>(value)), meaning});
        });
    // Added after the bounds, which continue the ControlPointKey rows that end the list above.
    settings.push_back({host_setup::DiagnosticsKey, host_setup::DiagnosticsOutput, Text, "off",
                        "where the library says why a search does nothing and which changes it "
                        "could not store: off, stderr, syslog or fd:N"});
    settings.push_back({host_setup::DiagnosticsKey, host_setup::DiagnosticsLevel, Text, "all",
                        "all, or warnings: only the changes not stored"});
    return settings;
  }();
  return all;
}

std::vector<const wchar_t*> SettingsCatalogue::Keys() {
  std::vector<const wchar_t*> keys;
  for (const Setting& setting : All()) {
    // Only the key before is compared: rows with keys A, A, B give A, B, but A, B, A would give A
    // twice.
    if (keys.empty() || !SameNoCase(keys.back(), setting.key)) keys.push_back(setting.key);
  }
  return keys;
}

const SettingsCatalogue::Setting* SettingsCatalogue::Find(const std::wstring& key,
                                                          const std::wstring& name) {
  for (const Setting& setting : All()) {
    // A key and name listed twice would yield the first row.
    if (SameNoCase(setting.key, key) && SameNoCase(setting.name, name)) return &setting;
  }
  return nullptr;
}

bool SettingsCatalogue::IsTevdsKey(const std::wstring& key) {
  for (const wchar_t* known : Keys()) {
    if (SameNoCase(known, key)) return true;
  }
  // With this prefix of 15 characters, SOFTWARE\TEVDS\Other passes although no setting uses it,
  // while SOFTWARE\tevds2 does not. SOFTWARE\tevds itself, without the backslash, passes only if
  // the loop above found it.
  const std::wstring prefix = TevdsKeys;
  return key.size() >= prefix.size() && SameNoCase(key.substr(0, prefix.size()), prefix);
}

bool SettingsCatalogue::SameNoCase(const std::wstring& a, const std::wstring& b) {
  // Equal lengths also keep the index within b in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // towlower follows the current C locale, so whether letters beyond ASCII match in both cases
    // depends on it.
    if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}
