// WideText: conversions between the library's wide text and the tool's UTF-8,
// through the platform's code-page conversion.
#ifndef TEVDS_TOOLS_TEVDS_WIDETEXT_H_
#define TEVDS_TOOLS_TEVDS_WIDETEXT_H_

#include <string>

class WideText {
 public:
  static std::wstring FromUtf8(const std::string& utf8);
  static std::string ToUtf8(const std::wstring& wide);
};

#endif  // TEVDS_TOOLS_TEVDS_WIDETEXT_H_
