#include "platform/linux/Unicode.h"

#include <locale.h>
#include <wctype.h>

namespace tevds_platform {

namespace {

bool IsScalarValue(uint32_t code) { return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF); }

// The bytes of one scalar value's UTF-8 form.
size_t Utf8Bytes(uint32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes one scalar value's UTF-8 form at `out` and returns the position after it.
char* PutUtf8(uint32_t code, char* out) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

uint32_t ScalarOf(wchar_t c) {
  const uint32_t code = static_cast<uint32_t>(c);
  return IsScalarValue(code) ? code : ReplacementCharacter;
}

// The well-formed byte sequences (Unicode table 3-7) are described by the lead byte:
// how many continuation bytes follow and the narrower range the first of them must
// fall in, which excludes overlong forms, surrogates and values above U+10FFFF.
struct LeadByte {
  int continuations;
  uint8_t firstLow;
  uint8_t firstHigh;
  uint32_t bits;
};

bool ClassifyLead(uint8_t byte, LeadByte* lead) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    *lead = {1, 0x80, 0xBF, byte & 0x1Fu};
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    *lead = {2, static_cast<uint8_t>(byte == 0xE0 ? 0xA0 : 0x80),
             static_cast<uint8_t>(byte == 0xED ? 0x9F : 0xBF), byte & 0x0Fu};
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    *lead = {3, static_cast<uint8_t>(byte == 0xF0 ? 0x90 : 0x80),
             static_cast<uint8_t>(byte == 0xF4 ? 0x8F : 0xBF), byte & 0x07u};
  } else {
    return false;
  }
  return true;
}

// Decodes the sequence at text[*at], advancing *at past it; an ill-formed sequence
// yields U+FFFD and is consumed only up to the first byte that does not fit. As on
// Windows, a first continuation byte outside the lead's narrower range (an overlong
// form, a surrogate, a value above U+10FFFF) is consumed with the lead.
uint32_t DecodeOne(const uint8_t* text, size_t count, size_t* at) {
  const uint8_t first = text[(*at)++];
  if (first < 0x80) return first;
  LeadByte lead;
  if (!ClassifyLead(first, &lead)) return ReplacementCharacter;
  uint32_t code = lead.bits;
  for (int i = 0; i < lead.continuations; ++i) {
    if (*at == count) return ReplacementCharacter;
    const uint8_t byte = text[*at];
    const uint8_t low = i == 0 ? lead.firstLow : 0x80;
    const uint8_t high = i == 0 ? lead.firstHigh : 0xBF;
    if (byte < low || byte > high) {
      if (i == 0 && byte >= 0x80 && byte <= 0xBF) ++*at;
      return ReplacementCharacter;
    }
    code = (code << 6) | (byte & 0x3Fu);
    ++*at;
  }
  return code;
}

}  // namespace

// Both loops take ASCII, the bulk of every statement, without a call.
size_t Utf8Length(const wchar_t* text, size_t count) {
  size_t bytes = count;
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(text[i]) >= 0x80) bytes += Utf8Bytes(ScalarOf(text[i])) - 1;
  }
  return bytes;
}

void EncodeUtf8To(const wchar_t* text, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t code = static_cast<uint32_t>(text[i]);
    if (code < 0x80) {
      *out++ = static_cast<char>(code);
    } else {
      out = PutUtf8(ScalarOf(text[i]), out);
    }
  }
}

std::string EncodeUtf8(const wchar_t* text, size_t count) {
  std::string out(Utf8Length(text, count), '\0');
  EncodeUtf8To(text, count, &out[0]);
  return out;
}

std::wstring DecodeUtf8(const char* text, size_t count) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  std::wstring out;
  out.reserve(count);
  size_t at = 0;
  while (at < count) out.push_back(static_cast<wchar_t>(DecodeOne(bytes, count, &at)));
  return out;
}

std::wstring DecodeUtf16Le(const uint8_t* bytes, size_t count) {
  std::wstring out;
  out.reserve(count / 2);
  size_t at = 0;
  while (at + 1 < count) {
    const uint32_t unit = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if (unit < 0xD800 || unit > 0xDFFF) {
      out.push_back(static_cast<wchar_t>(unit));
      continue;
    }
    const bool high = unit < 0xDC00;
    const uint32_t next = at + 1 < count ? (bytes[at] | (bytes[at + 1] << 8)) : 0;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
      at += 2;
    } else {
      out.push_back(ReplacementCharacter);
    }
  }
  if (at < count) out.push_back(ReplacementCharacter);
  return out;
}

std::wstring UpperCase(const std::wstring& text) {
  // The process's locale is the host's business; the C.UTF-8 locale gives the full
  // Unicode mappings where it exists, else ASCII letters are still mapped.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::wstring upper(text);
  for (wchar_t& c : upper) {
    if (unicode != static_cast<locale_t>(0)) {
      c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
    } else if (c >= L'a' && c <= L'z') {
      c = static_cast<wchar_t>(c - L'a' + L'A');
    }
  }
  return upper;
}

}  // namespace tevds_platform
