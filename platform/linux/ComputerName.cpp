/*
 * Reports the host name up to its first dot; a null or short buffer gets the needed size instead.
 */
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/linux/Unicode.h"

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
  if (format != ComputerNameDnsHostname || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[HOST_NAME_MAX + 1] = {};
  // With room for the longest name the only documented failure cannot happen.
  if (gethostname(host, sizeof(host) - 1) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const std::wstring name = tevds_platform::DecodeUtf8(host, strcspn(host, "."));
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  // The size counts the NUL only on failure: for "db1.lan" a short buffer yields 4, while success
  // copies four characters and stores 3.
  wmemcpy(buffer, name.c_str(), needed);
  *size = needed - 1;
  return TRUE;
}
