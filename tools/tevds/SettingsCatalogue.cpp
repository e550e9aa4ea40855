#include "tools/tevds/SettingsCatalogue.h"

#include <wctype.h>

#include "components/controlpoint/ComponentLimits.h"
#include "engine/Settings.h"
#include "platform/HostSetupKeys.h"
#include "tools/tevds/WideText.h"

namespace {

std::string Number(long long value) { return std::to_string(value); }
std::string Text(const wchar_t* text) { return WideText::ToUtf8(text); }

const wchar_t kTevdsKeys[] = L"SOFTWARE\\tevds\\";

// The control point's bounds at their defaults (0 in the registry also means these).
const ComponentLimits kLimits;

}  // namespace

const std::vector<SettingsCatalogue::Setting>& SettingsCatalogue::All() {
  static const std::vector<Setting> all = {
      {SettingsKeyPath, SETTING_DB_BUSY_TIMEOUT, kSigned, Number(DefaultDbBusyTimeout),
       "database busy time-out in ms for each connection; negative: none"},
      {SettingsKeyPath, SETTING_DB_RETRY_INTERVAL, kSigned, Number(DefaultDbRetryInterval),
       "ms between two tries of a write that found the database busy"},
      {SettingsKeyPath, SETTING_DB_RETRY_COUNT, kSigned, Number(DefaultDbRetryCount),
       "further tries of such a write"},
      {SettingsKeyPath, SETTING_MAINTENANCE_INTERVAL, kUnsigned, Number(DefaultMaintenanceInterval),
       "ms between two maintenance passes"},
      {SettingsKeyPath, SETTING_RETENTION_SECONDS, kUnsigned, Text(DEFAULT_RETENTION_SECONDS_TEXT),
       "seconds after which an absent device is marked expired"},
      {SettingsKeyPath, SETTING_FINDER_TIMEOUT, kSigned, Number(DefaultFinderTimeout),
       "time-out handed to the device finder (ms)"},
      {SettingsKeyPath, SETTING_SERVICE_TIMEOUT, kSigned, Number(DefaultServiceTimeout),
       "time-out handed to a device's ConnectionManager (ms)"},
      {SettingsKeyPath, SETTING_ENABLE_COLLECTION, kSigned, "1",
       "whether a new media server starts with capability collection enabled (0: no)"},
      {SettingsKeyPath, SETTING_AV_VERSION, kText, Text(DEFAULT_AV_VERSION),
       "version field of the identity headers"},
      {SettingsKeyPath, SETTING_AV_COMPANY, kText, Text(DEFAULT_AV_COMPANY),
       "company-name field of the identity headers"},
      {SettingsKeyPath, SETTING_AV_MODEL_NAME, kText, Text(DEFAULT_AV_MODEL_NAME),
       "model-name field of the identity headers"},
      {SettingsKeyPath, SETTING_AV_MODEL_VERSION, kText, Text(DEFAULT_AV_MODEL_VERSION),
       "model-version field of the identity headers"},
      {host_setup::kDatabaseKey, host_setup::kDatabasePath, kText, host_setup::kDefaultDatabasePath,
       "the database file (it must exist with the tables of server.sql)"},
      {host_setup::kControlPointKey, host_setup::kInterfaces, kText, "",
       "network interfaces to search on, comma-separated; empty: every one that is up"},
      {host_setup::kControlPointKey, host_setup::kIpv6, kUnsigned, "0",
       "1: search on IPv6 link-local and unique local addresses too"},
      {host_setup::kControlPointKey, L"MaxDescriptionBytes", kUnsigned,
       Number(kLimits.maxDescriptionBytes), "a larger device description is not loaded"},
      {host_setup::kControlPointKey, L"ParallelFetches", kUnsigned, Number(kLimits.parallelFetches),
       "description fetches in flight at once, in all"},
      {host_setup::kControlPointKey, L"FetchesPerHost", kUnsigned, Number(kLimits.fetchesPerHost),
       "description fetches in flight to one HTTP host"},
      {host_setup::kControlPointKey, L"FetchesPerSource", kUnsigned,
       Number(kLimits.fetchesPerSource),
       "description fetches in flight for the devices one SSDP sender announced"},
      {host_setup::kControlPointKey, L"QueuedFetchesPerSource", kUnsigned,
       Number(kLimits.queuedFetchesPerSource), "fetches waiting for one sender; more are dropped"},
      {host_setup::kControlPointKey, L"NewDevicesPerSecond", kUnsigned,
       Number(kLimits.newDevicesPerSecond),
       "new root devices taken from one sender per second, after a first burst"},
      {host_setup::kControlPointKey, L"NewDeviceBurst", kUnsigned, Number(kLimits.newDeviceBurst),
       "the devices of that first burst"},
      {host_setup::kControlPointKey, L"DevicesPerSource", kUnsigned,
       Number(kLimits.devicesPerSource), "root devices tracked for one sender at once"},
      {host_setup::kControlPointKey, L"MaxDevices", kUnsigned, Number(kLimits.maxDevices),
       "root devices tracked by one search at once"},
      {host_setup::kDiagnosticsKey, host_setup::kDiagnosticsOutput, kText, "off",
       "where the library says why a search does nothing: off, stderr or syslog"},
  };
  return all;
}

std::vector<const wchar_t*> SettingsCatalogue::Keys() {
  std::vector<const wchar_t*> keys;
  for (const Setting& setting : All()) {
    if (keys.empty() || !SameNoCase(keys.back(), setting.key)) keys.push_back(setting.key);
  }
  return keys;
}

const SettingsCatalogue::Setting* SettingsCatalogue::Find(const std::wstring& key,
                                                          const std::wstring& name) {
  for (const Setting& setting : All()) {
    if (SameNoCase(setting.key, key) && SameNoCase(setting.name, name)) return &setting;
  }
  return nullptr;
}

bool SettingsCatalogue::IsTevdsKey(const std::wstring& key) {
  for (const wchar_t* known : Keys()) {
    if (SameNoCase(known, key)) return true;
  }
  const std::wstring prefix = kTevdsKeys;
  return key.size() >= prefix.size() && SameNoCase(key.substr(0, prefix.size()), prefix);
}

bool SettingsCatalogue::SameNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towlower(static_cast<wint_t>(a[i])) != towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}
