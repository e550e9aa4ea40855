// TevdbText: converts between the library's wide text and SQLite's UTF-8, through
// the platform's code-page conversion. Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBTEXT_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBTEXT_H_

#include <string>

class TevdbText {
 public:
  virtual ~TevdbText() = default;

  // The UTF-8 form of the NUL-terminated `wide`. False (and *utf8 unchanged) when the
  // conversion fails.
  static bool ToUtf8(const wchar_t* wide, std::string* utf8);
  // The wide form of `bytes` bytes of UTF-8 at `utf8` (invalid sequences become
  // U+FFFD). False (and *wide unchanged) when the conversion fails.
  static bool ToWide(const char* utf8, int bytes, std::wstring* wide);
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBTEXT_H_
