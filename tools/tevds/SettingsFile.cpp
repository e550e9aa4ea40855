#include "tools/tevds/SettingsFile.h"

#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Platform.h"
#include "tools/tevds/CommandError.h"

namespace {

const char kRegistryVariable[] = "TEVDS_REGISTRY_FILE";

[[noreturn]] void Fail(const std::string& message) { throw CommandError(kExitSettings, message); }

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

void AppendUtf8(unsigned long code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16LE bytes (after the byte order mark) as UTF-8; a lone surrogate becomes
// U+FFFD, as the registry parser would read it.
std::string Utf16LeToUtf8(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned long unit =
        static_cast<unsigned char>(bytes[i]) |
        (static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const unsigned long low =
          static_cast<unsigned char>(bytes[i + 2]) |
          (static_cast<unsigned long>(static_cast<unsigned char>(bytes[i + 3])) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    AppendUtf8(unit, &out);
  }
  return out;
}

// A value text as a .reg file writes it: between quotation marks, with \ and "
// escaped.
std::string QuoteRegText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

const char SettingsFile::kDefaultPath[] = "/etc/tevds/registry.reg";

std::string SettingsFile::CurrentPath() {
  const char* path = getenv(kRegistryVariable);
  return path != nullptr && *path != '\0' ? path : kDefaultPath;
}

SettingsFile::SettingsFile(const std::string& settingsPath, const std::string& interfaces) {
  const std::string base = settingsPath.empty() ? CurrentPath() : settingsPath;
  const bool baseExists = Exists(base);
  if (!settingsPath.empty() && !baseExists) {
    Fail("settings file " + base + ": " + strerror(errno));
  }
  if (baseExists) Check(base, base);
  path_ = base;
  description_ = base + (baseExists ? "" : " (absent: defaults)");
  if (!interfaces.empty()) {
    description_ += ", interface " + interfaces;
    CheckInterfaces(interfaces);
    WriteWithInterfaces(baseExists ? ReadAsUtf8(base) : std::string(), interfaces);
    Check(path_, "settings with --interface " + interfaces);
  }
  setenv(kRegistryVariable, path_.c_str(), 1);
}

SettingsFile::~SettingsFile() {
  if (copy_ >= 0) close(copy_);
}

std::string SettingsFile::Description() const { return description_; }

void SettingsFile::Check(const std::string& path, const std::string& shownName) {
  std::string error;
  if (!TevRegCheckFile(path.c_str(), &error)) Fail("settings file " + shownName + ": " + error);
}

void SettingsFile::CheckInterfaces(const std::string& interfaces) {
  std::istringstream names(interfaces);
  std::string name;
  while (std::getline(names, name, ',')) {
    if (name.empty() || if_nametoindex(name.c_str()) == 0) {
      Fail("--interface: no network interface '" + name + "' on this machine");
    }
  }
}

std::string SettingsFile::ReadAsUtf8(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  if (!file) Fail("settings file " + path + ": cannot be read");
  const std::string bytes = content.str();
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16LeToUtf8(bytes.substr(2));
  }
  return bytes;
}

void SettingsFile::WriteWithInterfaces(const std::string& base, const std::string& interfaces) {
  std::string content = base.empty() ? "Windows Registry Editor Version 5.00\r\n" : base;
  content += "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint]\r\n\"Interfaces\"=" +
             QuoteRegText(interfaces) + "\r\n";
  const char* folder = getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/tevds-settings-XXXXXX";
  copy_ = mkostemp(&name[0], O_CLOEXEC);
  if (copy_ < 0)
    Fail("cannot make the settings copy for --interface: " + name + ": " + strerror(errno));
  unlink(name.c_str());
  const bool written =
      write(copy_, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  if (!written)
    Fail("cannot write the settings copy for --interface: " + std::string(strerror(errno)));
  path_ = "/proc/self/fd/" + std::to_string(copy_);
}
