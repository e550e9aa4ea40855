// Utf8: a wide text in UTF-8, through the platform's conversion, for the tests' SQL,
// files and messages.
#ifndef TEVDS_TESTS_SUPPORT_UTF8_H_
#define TEVDS_TESTS_SUPPORT_UTF8_H_

#include <string>

// `text` in UTF-8; a character that is no valid code point becomes U+FFFD.
std::string Utf8(const std::wstring& text);

#endif  // TEVDS_TESTS_SUPPORT_UTF8_H_
