#include <limits.h>
#include <string.h>

#include <string>

#include "platform/Platform.h"
#include "platform/linux/Unicode.h"

namespace {

bool ValidInput(UINT codePage, DWORD flags, const void* input, int count, const void* output,
                int capacity) {
  return codePage == CP_UTF8 && flags == 0 && input != nullptr && count != 0 && count >= -1 &&
         capacity >= 0 && (capacity == 0 || output != nullptr);
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Copies the converted text out, or with a zero capacity reports its size.
template <typename Text>
int Deliver(const Text& converted, typename Text::value_type* output, int capacity) {
  if (converted.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const int size = static_cast<int>(converted.size());
  if (capacity == 0) return size;
  if (size > capacity) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(output, converted.data(), converted.size() * sizeof(typename Text::value_type));
  return size;
}

}  // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int count, LPSTR utf8, int bytes,
                        LPCCH defaultChar, LPBOOL usedDefault) {
  if (!ValidInput(codePage, flags, wide, count, utf8, bytes) || defaultChar != nullptr ||
      usedDefault != nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // With -1 the terminating NUL is part of the text converted. The text is counted
  // first and then written straight into the caller's buffer: statements go through
  // here on their way to SQLite, and a copy of each would cost as much as the rest.
  const size_t length = count == -1 ? wcslen(wide) + 1 : static_cast<size_t>(count);
  const size_t size = tevds_platform::Utf8Length(wide, length);
  if (size > static_cast<size_t>(INT_MAX)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (bytes == 0) return static_cast<int>(size);
  if (size > static_cast<size_t>(bytes)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  tevds_platform::EncodeUtf8To(wide, length, utf8);
  return static_cast<int>(size);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH utf8, int bytes, LPWSTR wide, int count) {
  if (!ValidInput(codePage, flags, utf8, bytes, wide, count)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const size_t length = bytes == -1 ? strlen(utf8) + 1 : static_cast<size_t>(bytes);
  return Deliver(tevds_platform::DecodeUtf8(utf8, length), wide, count);
}
