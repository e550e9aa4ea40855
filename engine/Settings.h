// The library's settings: optional values under one registry key of the local
// machine, read afresh at each use (the database settings at each search start).
//
// Numbers are REG_DWORD values and texts REG_SZ values; a value of any other type
// counts as absent, and the caller's default applies. Nothing is ever written.
#ifndef TEVDS_ENGINE_SETTINGS_H_
#define TEVDS_ENGINE_SETTINGS_H_

#include <stdint.h>

#include <string>

// HKEY_LOCAL_MACHINE\<SettingsKeyPath>, in the registry's 32-bit view: where the
// 32-bit library reads it on 64-bit Windows (SOFTWARE\WOW6432Node\...), and so where
// a 64-bit build of it reads it too. On 32-bit Windows there is one view.
inline constexpr wchar_t SettingsKeyPath[] =
    L"SOFTWARE\\Velmor Corporation\\ZEMRA Media plus\\Platform\\TEVDsDLL";

// Value names and defaults.
#define SETTING_DB_BUSY_TIMEOUT L"dbto"      // -1: SetBusyTimeout is not called
#define SETTING_DB_RETRY_INTERVAL L"dbri"    // 100 ms between ExecSQLEx tries
#define SETTING_DB_RETRY_COUNT L"dbrc"       // 50 further tries
#define SETTING_MAINTENANCE_INTERVAL L"dri"  // 86400000 ms between maintenance passes
#define SETTING_RETENTION_SECONDS L"drt"     // 604800 s before an absent row expires
#define SETTING_FINDER_TIMEOUT L"dfcto"      // 3000, handed to the finder
#define SETTING_SERVICE_TIMEOUT L"scpcto"    // 3000, handed to ConnectionManager
#define SETTING_ENABLE_COLLECTION L"aec"     // 1: new servers start enabled
#define SETTING_AV_VERSION L"avver"          // "5.0"
#define SETTING_AV_COMPANY L"avcn"           // "Velmor Corporation"
#define SETTING_AV_MODEL_NAME L"avmn"        // "Velmor Linkhaven SDK"
#define SETTING_AV_MODEL_VERSION L"avmv"     // "1.0.00"

const int32_t DefaultDbBusyTimeout = -1;
const int32_t DefaultDbRetryInterval = 100;
const int32_t DefaultDbRetryCount = 50;
const uint32_t DefaultMaintenanceInterval = 86400000u;
const int32_t DefaultFinderTimeout = 3000;
const int32_t DefaultServiceTimeout = 3000;
#define DEFAULT_RETENTION_SECONDS_TEXT L"604800"
#define DEFAULT_AV_VERSION L"5.0"
#define DEFAULT_AV_COMPANY L"Velmor Corporation"
#define DEFAULT_AV_MODEL_NAME L"Velmor Linkhaven SDK"
#define DEFAULT_AV_MODEL_VERSION L"1.0.00"

// Reads the value `name`: a number into *number (pass a null `text`), or a text into
// *text (pass a null `number`). True when the value exists with the matching type
// and was read; false, with nothing stored, otherwise. Any thread.
bool ReadSetting(int32_t* number, const wchar_t* name, std::wstring* text);

// A numeric setting, or `fallback` when it is absent.
int32_t ReadNumberSetting(const wchar_t* name, int32_t fallback);
// A text setting, or `fallback` when it is absent (a present empty text is kept).
std::wstring ReadTextSetting(const wchar_t* name, const wchar_t* fallback);

// `drt` as unsigned decimal text, "604800" when absent.
void GetRetentionSecondsText(std::wstring& out);
// "0" when `aec` is 0, "1" when it is anything else or absent.
void GetEnableCollectionText(std::wstring& out);

#endif  // TEVDS_ENGINE_SETTINGS_H_
