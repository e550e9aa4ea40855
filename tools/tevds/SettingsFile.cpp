/*
 * Reads the settings file once, in the constructor, and keeps it in two forms: the parsed values,
 * which the look-ups search, and the whole text as UTF-8. Without a file the values stay empty, so
 * look-ups find nothing and callers fall back to defaults. Problems with the file are thrown as
 * CommandError with ExitSettings.
 */
#include "tools/tevds/SettingsFile.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/HostSetupKeys.h"
#include "platform/Utf8Text.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/SettingsCatalogue.h"

namespace {

[[noreturn]] void Fail(const std::string& message) { throw CommandError(ExitSettings, message); }

// UTF-16LE bytes (after the byte order mark) as UTF-8; a lone surrogate becomes
// U+FFFD, as the registry parser would read it.
std::string Utf16LeToUtf8(const std::string& bytes) {
  std::wstring wide;
  // Takes two bytes at a time, low byte first; an odd byte at the end is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned long unit =
        static_cast<unsigned char>(bytes[i]) |
        (static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const unsigned long low =
          static_cast<unsigned char>(bytes[i + 2]) |
          (static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 3])) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // second unit is then skipped.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A joined pair is 0x10000 or more, so what still lies in this range had no partner.
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    wide += static_cast<wchar_t>(unit);
  }
  return ToUtf8(wide);
}

std::string ReadAsUtf8(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  // Catches a file that could not be opened. An empty file sets the fail bit of `content` only, so
  // it is read as empty text.
  if (!file) Fail("settings file " + path + ": cannot be read");
  const std::string bytes = content.str();
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16LeToUtf8(bytes.substr(2));
  }
  return bytes;
}

}  // namespace

std::string SettingsFile::CurrentPath() {
  const char* path = getenv(host_setup::RegistryFileVariable);
  // A variable that is set but empty counts as unset.
  return path != nullptr && *path != '\0' ? path : host_setup::DefaultRegistryFile;
}

SettingsFile::SettingsFile(const std::string& option)
    : path_(option.empty() ? CurrentPath() : option) {
  struct stat info;
  exists_ = stat(path_.c_str(), &info) == 0;
  if (!exists_) {
    // Only a file named by the option must exist; a missing current file means defaults.
    if (!option.empty()) Fail("settings file " + path_ + ": " + strerror(errno));
    return;
  }
  std::string error;
  if (!TevRegListFile(path_.c_str(), &values_, &error)) {
    Fail("settings file " + path_ + ": " + error);
  }
  utf8_ = ReadAsUtf8(path_);
}

std::string SettingsFile::Description() const {
  return path_ + (exists_ ? "" : " (absent: defaults)");
}

const TevRegFileValue* SettingsFile::Find(const std::wstring& key, const std::wstring& name) const {
  const TevRegFileValue* found = nullptr;
  for (const TevRegFileValue& value : values_) {
    if (SettingsCatalogue::SameNoCase(value.key, key) &&
        SettingsCatalogue::SameNoCase(value.name, name)) {
      // The search goes on after a match, so of a value given twice the later one wins. The
      // pointer leads into values_ and is valid only as long as this object.
      found = &value;
    }
  }
  return found;
}

std::optional<std::string> SettingsFile::Text(const std::wstring& key,
                                              const std::wstring& name) const {
  const TevRegFileValue* value = Find(key, name);
  if (value == nullptr || value->type != REG_SZ) return std::nullopt;
  const wchar_t* units = reinterpret_cast<const wchar_t*>(value->data.data());
  std::wstring text(units, value->data.size() / sizeof(wchar_t));
  // Without a NUL, find gives npos and substr keeps the whole text.
  return ToUtf8(text.substr(0, text.find(L'\0')));
}

std::string SettingsFile::DatabasePath(const std::string& option) const {
  if (!option.empty()) return option;
  const std::optional<std::string> path = Text(host_setup::DatabaseKey, host_setup::DatabasePath);
  return path && !path->empty() ? *path : host_setup::DefaultDatabasePath;
}
