// Utf8: a wide text in UTF-8 (platform/Utf8Text.h), under the short name of the
// tests' SQL, files and messages.
#ifndef TEVDS_TESTS_SUPPORT_UTF8_H_
#define TEVDS_TESTS_SUPPORT_UTF8_H_

#include <string>

#include "platform/Utf8Text.h"

// `text` in UTF-8; a character that is no valid code point becomes U+FFFD.
inline std::string Utf8(const std::wstring& text) { return ToUtf8(text); }

#endif  // TEVDS_TESTS_SUPPORT_UTF8_H_
