#include "engine/Settings.h"

#include <memory>
#include <new>

#include "db/ServerTables.h"
#include "engine/Diagnostics.h"
#include "platform/Platform.h"
#include "platform/RegistryKey.h"

namespace {

// A value of the wrong type counts as absent; with diagnostics on, the host hears of
// it once a search, from the engine that read it.
void ReportWrongType(const wchar_t* name, DWORD type, bool numberWanted) {
  Diagnostics* diagnostics = Diagnostics::OfThisThread();
  if (diagnostics == nullptr || !diagnostics->Enabled()) return;
  diagnostics->ReportOnce(std::wstring(L"setting ") + name,
                          std::wstring(L"the setting \"") + name + L"\" of HKEY_LOCAL_MACHINE\\" +
                              SettingsKeyPath + L" has the registry type " + std::to_wstring(type) +
                              L" where " +
                              (numberWanted ? L"a number (REG_DWORD)" : L"a text (REG_SZ)") +
                              L" belongs: its default applies");
}

}  // namespace

bool ReadSetting(int32_t* number, const wchar_t* name, std::wstring* text) {
  try {
    const RegistryKey settings(SettingsKeyPath);
    const HKEY key = settings.Get();
    // Each failure throws false, which the handler at the end returns as the result.
    if (key == nullptr) throw false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Asks for type and size only; the data is read once the type is known.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) throw false;
    // Only reports: the mismatch is rejected below, where the pointer for the stored type is null
    // or the type is neither of the two.
    if (type != (number != nullptr ? REG_DWORD : REG_SZ)) {
      ReportWrongType(name, type, number != nullptr);
    }
    if (type == REG_DWORD) {
      if (number == nullptr) throw false;
      DWORD value = 0;
      DWORD valueSize = sizeof(value);
      if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value),
                           &valueSize) != ERROR_SUCCESS) {
        throw false;
      }
      *number = static_cast<int32_t>(value);
    } else if (type == REG_SZ) {
      if (text == nullptr) throw false;
      // Room for `size` bytes, rounded up to whole characters, and never empty.
      size_t units = (size + sizeof(wchar_t) - 1) / sizeof(wchar_t);
      // With 2-byte characters, 7 bytes make 4 units and a buffer of 5, and 0 bytes a buffer of 1.
      // Failing to allocate counts as an absent value.
      std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[units + 1]);
      if (buffer == nullptr) throw false;
      // In: the room offered; out: the bytes read. A value that grew since the size query fails
      // here, and the default applies.
      DWORD read = size;
      if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer.get()),
                           &read) != ERROR_SUCCESS) {
        throw false;
      }
      // The stored text need not be NUL-terminated: stop at the first NUL or at the
      // end of the data, whichever comes first.
      size_t length = 0;
      // Rounds down, so a trailing partial character is ignored: 7 bytes give 3 characters of 2
      // bytes.
      size_t available = read / sizeof(wchar_t);
      while (length < available && buffer[length] != L'\0') ++length;
      text->assign(buffer.get(), length);
    } else {
      throw false;
    }
    return true;
  } catch (bool result) {
    return result;
  }
}

int32_t ReadNumberSetting(const wchar_t* name, int32_t fallback) {
  int32_t number = 0;
  return ReadSetting(&number, name, nullptr) ? number : fallback;
}

std::wstring ReadTextSetting(const wchar_t* name, const wchar_t* fallback) {
  std::wstring text;
  if (!ReadSetting(nullptr, name, &text)) text = fallback;
  return text;
}

void GetRetentionSecondsText(std::wstring& out) {
  int32_t seconds = 0;
  // Stored bits 0xFFFFFFFF thus become "4294967295", not "-1".
  if (ReadSetting(&seconds, SettingRetentionSeconds, nullptr)) {
    // The stored DWORD, read as unsigned.
    out = std::to_wstring(static_cast<uint32_t>(seconds));
    return;
  }
  out = DefaultRetentionSecondsText;
}

void GetEnableCollectionText(std::wstring& out) {
  int32_t enabled = 0;
  // The read must succeed too: enabled starts at 0, so an absent value would otherwise count as
  // off.
  if (ReadSetting(&enabled, SettingEnableCollection, nullptr) && enabled == 0) {
    out = std::to_wstring(EnableCollectionOff);
  } else {
    out = std::to_wstring(EnableCollectionOn);
  }
}
