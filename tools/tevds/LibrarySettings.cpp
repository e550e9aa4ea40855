/*
 * Builds the registry text for one search, stores it in a nameless temporary file and points the
 * library at it through an environment variable. The constructor runs in a fixed order: compose,
 * write, unlink, check, and only then publish the path, so a copy that fails the check is never
 * announced. The open descriptor is all that keeps the file alive.
 */
#include "tools/tevds/LibrarySettings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/HostSetupKeys.h"
#include "platform/Utf8Text.h"
#include "tools/tevds/CommandError.h"

namespace {

[[noreturn]] void Fail(const std::string& problem) {
  throw CommandError(ExitSettings, "cannot hand the settings to the library: " + problem);
}

// A value text as a .reg file writes it: between quotation marks, with \ and "
// escaped.
std::string QuoteRegText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // For example, a\b"c becomes "a\\b\"c".
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string KeyLine(const wchar_t* key) {
  // The leading line break ends whatever line came before, so the key starts on its own line.
  return "\r\n[HKEY_LOCAL_MACHINE\\" + ToUtf8(key) + "]\r\n";
}

std::string TextLine(const wchar_t* name, const std::string& text) {
  return "\"" + ToUtf8(name) + "\"=" + QuoteRegText(text) + "\r\n";
}

}  // namespace

LibrarySettings::LibrarySettings(const SettingsFile& file, const HostSetup& setup) {
  const std::string content = Content(file, setup);
  const char* folder = getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/tevds-settings-XXXXXX";
  // mkostemp replaces the XXXXXX in place, so it needs the string's own writable buffer; name then
  // holds the real path for unlink.
  copy_ = mkostemp(&name[0], O_CLOEXEC);
  if (copy_ < 0) Fail(name + ": " + strerror(errno));
  unlink(name.c_str());
  if (write(copy_, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    Fail(strerror(errno));
  }
  // Opening this path gives a fresh file offset, so a reader starts at the beginning although
  // copy_ stands at the end after the write.
  const std::string path = "/proc/self/fd/" + std::to_string(copy_);
  std::string error;
  if (!TevRegCheckFile(path.c_str(), &error)) Fail(error);
  setenv(host_setup::RegistryFileVariable, path.c_str(), 1);
}

LibrarySettings::~LibrarySettings() {
  // Frees the unlinked file's storage once nobody else has it open; the published path stops
  // working, so the object must outlive the library's reading of it.
  if (copy_ >= 0) close(copy_);
}

std::string LibrarySettings::Content(const SettingsFile& file, const HostSetup& setup) {
  // With no settings file, the header line alone starts a valid export for the keys added below.
  std::string content = file.exists() ? file.utf8() : "Windows Registry Editor Version 5.00\r\n";
  content += "\r\n" + KeyLine(host_setup::DatabaseKey) +
             TextLine(host_setup::DatabasePath, setup.database);
  if (!setup.interfaces.empty()) {
    content +=
        KeyLine(host_setup::ControlPointKey) + TextLine(host_setup::Interfaces, setup.interfaces);
  }
  // Descriptor 5 without verbose gives "fd:5" at the warnings-only level, with verbose the level
  // "all". With -1 and no verbose nothing is added, so the file's own diagnostics values stand.
  if (setup.diagnostics >= 0) {
    content += KeyLine(host_setup::DiagnosticsKey) +
               TextLine(host_setup::DiagnosticsOutput, "fd:" + std::to_string(setup.diagnostics)) +
               TextLine(host_setup::DiagnosticsLevel,
                        setup.verbose ? "all" : ToUtf8(host_setup::DiagnosticsWarningsOnly));
  } else if (setup.verbose) {
    content +=
        KeyLine(host_setup::DiagnosticsKey) + TextLine(host_setup::DiagnosticsOutput, "stderr");
  }
  return content;
}
