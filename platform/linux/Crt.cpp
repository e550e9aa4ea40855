#include <stdint.h>
#include <wctype.h>

#include <algorithm>

#include "platform/Platform.h"

namespace {

// `long` is 32 bits on Windows; _wtol keeps the Windows range although `long` is
// wider here.
constexpr int64_t LongMax = INT32_MAX;
constexpr int64_t LongMin = INT32_MIN;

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
