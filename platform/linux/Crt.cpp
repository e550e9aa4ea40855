#include <errno.h>
#include <stdint.h>
#include <wctype.h>

#include <algorithm>

#include "platform/Platform.h"

namespace {

// `long` is 32 bits on Windows; these functions keep the Windows range and results
// although `long` is wider here.
constexpr int64_t LongMax = INT32_MAX;
constexpr int64_t LongMin = INT32_MIN;

errno_t WriteDigits(uint64_t magnitude, bool negative, wchar_t* buffer, size_t size, int radix) {
  if (buffer == nullptr || size == 0) return EINVAL;
  if (radix < 2 || radix > 36) {
    buffer[0] = L'\0';
    return EINVAL;
  }
  wchar_t digits[72];
  size_t count = 0;
  do {
    const int digit = static_cast<int>(magnitude % static_cast<uint64_t>(radix));
    digits[count++] = static_cast<wchar_t>(digit < 10 ? L'0' + digit : L'a' + digit - 10);
    magnitude /= static_cast<uint64_t>(radix);
  } while (magnitude != 0);
  if (negative) digits[count++] = L'-';
  if (count + 1 > size) {
    buffer[0] = L'\0';
    return ERANGE;
  }
  std::reverse_copy(digits, digits + count, buffer);
  buffer[count] = L'\0';
  return 0;
}

}  // namespace

// Like the Windows runtime, an overflow saturates at LONG_MAX or LONG_MIN.
long _wtol(const wchar_t* text) {
  if (text == nullptr) return 0;
  while (iswspace(static_cast<wint_t>(*text))) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  int64_t magnitude = 0;
  const int64_t limit = negative ? -LongMin : LongMax;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    magnitude = std::min(magnitude * 10 + (*text - L'0'), limit);
  }
  return static_cast<long>(negative ? -magnitude : magnitude);
}

errno_t _ultow_s(unsigned long value, wchar_t* buffer, size_t size, int radix) {
  return WriteDigits(value, false, buffer, size, radix);
}

// As on Windows, only radix 10 writes a sign; other radixes write the 32-bit two's
// complement of a negative value.
errno_t _ltow_s(long value, wchar_t* buffer, size_t size, int radix) {
  if (value >= 0) return WriteDigits(static_cast<uint64_t>(value), false, buffer, size, radix);
  if (radix == 10) return WriteDigits(0 - static_cast<uint64_t>(value), true, buffer, size, radix);
  return WriteDigits(static_cast<uint32_t>(value), false, buffer, size, radix);
}
