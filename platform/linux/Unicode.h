// Conversions between wide text (UTF-32 wchar_t) and the UTF-8 and UTF-16LE
// encodings, for the platform library's own use. Every conversion is total: a
// character that is not a Unicode scalar value (a surrogate, or above U+10FFFF) and
// every ill-formed sequence become U+FFFD, one per maximal ill-formed subpart as the
// Unicode standard recommends.
#ifndef TEVDS_PLATFORM_LINUX_UNICODE_H_
#define TEVDS_PLATFORM_LINUX_UNICODE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

constexpr wchar_t ReplacementCharacter = 0xFFFD;

std::string EncodeUtf8(const wchar_t* text, size_t count);
// The bytes of EncodeUtf8(text, count), counted without building it; and the same
// bytes written to `out`, which has room for them.
size_t Utf8Length(const wchar_t* text, size_t count);
void EncodeUtf8To(const wchar_t* text, size_t count, char* out);
std::wstring DecodeUtf8(const char* text, size_t count);
// `count` is in bytes; an odd last byte is ill-formed.
std::wstring DecodeUtf16Le(const uint8_t* bytes, size_t count);

// `text` in upper case, character by character with the Unicode simple mappings,
// for comparing names case-insensitively as Windows does.
std::wstring UpperCase(const std::wstring& text);

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_UNICODE_H_
