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

// Value names.
inline constexpr wchar_t SettingDbBusyTimeout[] = L"dbto";
inline constexpr wchar_t SettingDbRetryInterval[] = L"dbri";
inline constexpr wchar_t SettingDbRetryCount[] = L"dbrc";
inline constexpr wchar_t SettingMaintenanceInterval[] = L"dri";
inline constexpr wchar_t SettingRetentionSeconds[] = L"drt";
inline constexpr wchar_t SettingFinderTimeout[] = L"dfcto";
inline constexpr wchar_t SettingServiceTimeout[] = L"scpcto";
inline constexpr wchar_t SettingEnableCollection[] = L"aec";
inline constexpr wchar_t SettingAvVersion[] = L"avver";
inline constexpr wchar_t SettingAvCompany[] = L"avcn";
inline constexpr wchar_t SettingAvModelName[] = L"avmn";
inline constexpr wchar_t SettingAvModelVersion[] = L"avmv";

// Their defaults. aec has none of its own: GetEnableCollectionText says what its
// absence means.
inline constexpr int32_t DefaultDbBusyTimeout = -1;                  // SetBusyTimeout is not called
inline constexpr int32_t DefaultDbRetryInterval = 100;               // ms between ExecSQLEx tries
inline constexpr int32_t DefaultDbRetryCount = 50;                   // further tries
inline constexpr uint32_t DefaultMaintenanceInterval = 86400000u;    // ms between passes
inline constexpr wchar_t DefaultRetentionSecondsText[] = L"604800";  // s before expiry
inline constexpr int32_t DefaultFinderTimeout = 3000;                // handed to the finder
inline constexpr int32_t DefaultServiceTimeout = 3000;               // handed to ConnectionManager
inline constexpr wchar_t DefaultAvVersion[] = L"5.0";
inline constexpr wchar_t DefaultAvCompany[] = L"Velmor Corporation";
inline constexpr wchar_t DefaultAvModelName[] = L"Velmor Linkhaven SDK";
inline constexpr wchar_t DefaultAvModelVersion[] = L"1.0.00";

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
