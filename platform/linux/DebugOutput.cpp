/*
 * Sends debug text to standard error, to the system log or nowhere, as a registry text chooses.
 * The wide entry point encodes its text as UTF-8, the narrow one passes its bytes on unchanged,
 * and both end in Write, which looks the setting up again for each message.
 */
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <string>

#include "platform/HostSetupKeys.h"
#include "platform/Platform.h"
#include "platform/RegistryText.h"
#include "platform/linux/Unicode.h"

namespace {

enum class Destination { Nowhere, StandardError, SystemLog };

Destination ChosenDestination() {
  std::wstring output;
  if (!ReadRegistryText(host_setup::DiagnosticsKey, host_setup::DiagnosticsOutput, &output)) {
    return Destination::Nowhere;
  }
  if (output == L"stderr" || output == L"debugger") return Destination::StandardError;
  if (output == L"syslog") return Destination::SystemLog;
  return Destination::Nowhere;
}

// One write(), so that lines of different threads never mix.
void Write(std::string text) {
  switch (ChosenDestination()) {
    case Destination::Nowhere:
      return;
    case Destination::StandardError: {
      if (text.empty() || text.back() != '\n') text += '\n';
      const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
      static_cast<void>(written);
      return;
    }
    case Destination::SystemLog:
      while (!text.empty() && text.back() == '\n') text.pop_back();
      // The text is an argument to a fixed format, so a percent sign in it is logged literally.
      syslog(LOG_USER | LOG_WARNING, "%s", text.c_str());
      return;
  }
}

}  // namespace

void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  // Building the string can throw when memory runs out; the message is then dropped rather than
  // failing the caller.
  try {
    Write(tevds_platform::EncodeUtf8(text, wcslen(text)));
  } catch (...) {
  }
}

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  try {
    Write(text);
  } catch (...) {
  }
}
