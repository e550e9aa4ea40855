// SettingsCatalogue: every value of the settings file that tevds reads: the
// library's settings (engine/Settings.h), the control-point component's and the
// host's set-up (platform/HostSetupKeys.h), each with its kind, default and meaning.
#ifndef TEVDS_TOOLS_TEVDS_SETTINGSCATALOGUE_H_
#define TEVDS_TOOLS_TEVDS_SETTINGSCATALOGUE_H_

#include <string>
#include <vector>

class SettingsCatalogue {
 public:
  // How a value is read: a REG_DWORD shown as a signed or an unsigned number, or a
  // REG_SZ text.
  enum Kind { Signed, Unsigned, Text };

  struct Setting {
    const wchar_t* key;  // below HKEY_LOCAL_MACHINE
    const wchar_t* name;
    Kind kind;
    std::string defaultValue;  // as the settings command shows it
    const char* meaning;
  };

  // In the order the settings command shows them, key by key.
  static const std::vector<Setting>& All();
  // The keys, in that order.
  static std::vector<const wchar_t*> Keys();
  // The setting `name` of `key` (both compared without regard to case), or null.
  static const Setting* Find(const std::wstring& key, const std::wstring& name);
  // Whether `key` is a key of the catalogue, or lies below SOFTWARE\tevds, whose
  // keys are all tevds's own.
  static bool IsTevdsKey(const std::wstring& key);

  static bool SameNoCase(const std::wstring& a, const std::wstring& b);
};

#endif  // TEVDS_TOOLS_TEVDS_SETTINGSCATALOGUE_H_
