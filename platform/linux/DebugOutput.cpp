#include <string.h>
#include <syslog.h>
#include <unistd.h>
#include <wchar.h>

#include <string>

#include "platform/HostSetupKeys.h"
#include "platform/Platform.h"
#include "platform/RegistryText.h"
#include "platform/linux/Unicode.h"

namespace {

enum class Destination { Nowhere, FileDescriptor, SystemLog };

// "fd:N" names a descriptor the host opened and reads, such as a pipe.
const wchar_t DescriptorPrefix[] = L"fd:";

// The descriptor of "fd:N" (N decimal, nothing after it), or -1.
int DescriptorOf(const std::wstring& output) {
  const size_t prefix = wcslen(DescriptorPrefix);
  if (output.compare(0, prefix, DescriptorPrefix) != 0 || output.size() == prefix) return -1;
  wchar_t* end = nullptr;
  const long descriptor = wcstol(output.c_str() + prefix, &end, 10);
  if (*end != L'\0' || descriptor < 0 || descriptor > 1 << 20) return -1;
  return static_cast<int>(descriptor);
}

Destination ChosenDestination(int* descriptor) {
  std::wstring output;
  if (!ReadRegistryText(host_setup::DiagnosticsKey, host_setup::DiagnosticsOutput, &output)) {
    return Destination::Nowhere;
  }
  if (output == L"stderr" || output == L"debugger") {
    *descriptor = STDERR_FILENO;
    return Destination::FileDescriptor;
  }
  if (output == L"syslog") return Destination::SystemLog;
  *descriptor = DescriptorOf(output);
  return *descriptor >= 0 ? Destination::FileDescriptor : Destination::Nowhere;
}

// One write(), so that lines of different threads never mix. A line that the
// descriptor does not take at once (a full pipe the host set non-blocking) is lost
// rather than holding up the library.
void Write(std::string text) {
  int descriptor = -1;
  switch (ChosenDestination(&descriptor)) {
    case Destination::Nowhere:
      return;
    case Destination::FileDescriptor: {
      if (text.empty() || text.back() != '\n') text += '\n';
      const ssize_t written = write(descriptor, text.data(), text.size());
      static_cast<void>(written);
      return;
    }
    case Destination::SystemLog:
      while (!text.empty() && text.back() == '\n') text.pop_back();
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
