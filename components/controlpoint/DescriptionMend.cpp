#include "components/controlpoint/DescriptionMend.h"

#include <string.h>

#include <vector>

namespace {

constexpr size_t NotFound = static_cast<size_t>(-1);

// A scan of the document's markup, as far as the mend needs it: where the root
// element ends, and where the bare ampersands inside it are.
class Scan {
 public:
  Scan(const char* text, size_t length) : text_(text), length_(length) {}

  // False when the document cannot be followed to the end of its root element (it
  // is broken in another way: the parser judges it as it is).
  bool Run() {
    size_t at = 0;
    while (at < length_ && end_ == NotFound) {
      const char c = text_[at];
      if (c == '&') {
        if (depth_ > 0 && !IsReference(at)) ampersands_.push_back(at);
        ++at;
      } else if (c == '<') {
        at = Markup(at);
        if (at == NotFound) return false;
      } else {
        ++at;
      }
    }
    return end_ != NotFound;
  }

  size_t End() const { return end_; }
  const std::vector<size_t>& Ampersands() const { return ampersands_; }

 private:
  // Past the markup that starts at `at` (a '<'); NotFound when it does not end.
  size_t Markup(size_t at) {
    if (StartsWith(at, "<!--")) return Past(at + 4, "-->");
    if (StartsWith(at, "<![CDATA[")) return Past(at + 9, "]]>");
    if (StartsWith(at, "<?")) return Past(at + 2, "?>");
    if (StartsWith(at, "<!")) return PastDeclaration(at + 2);
    if (StartsWith(at, "</")) {
      const size_t past = Past(at + 2, ">");
      if (past == NotFound || --depth_ < 0) return NotFound;
      if (depth_ == 0) end_ = past;
      return past;
    }
    return PastStartTag(at + 1);
  }

  // A start tag, or an empty element: its attribute values may hold ampersands.
  size_t PastStartTag(size_t at) {
    char quote = 0;
    for (; at < length_; ++at) {
      const char c = text_[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
        if (c == '&' && !IsReference(at)) ampersands_.push_back(at);
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        if (text_[at - 1] != '/') {
          ++depth_;
        } else if (depth_ == 0) {
          end_ = at + 1;
        }
        return at + 1;
      }
    }
    return NotFound;
  }

  // A declaration (<!DOCTYPE ...>, with an internal subset in brackets).
  size_t PastDeclaration(size_t at) {
    char quote = 0;
    int brackets = 0;
    for (; at < length_; ++at) {
      const char c = text_[at];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        return at + 1;
      }
    }
    return NotFound;
  }

  // Whether the '&' at `at` begins "&#digits;", "&#xhex;" or "&name;".
  bool IsReference(size_t at) const {
    size_t next = at + 1;
    if (next < length_ && text_[next] == '#') {
      ++next;
      const bool hex = next < length_ && text_[next] == 'x';
      if (hex) ++next;
      const size_t first = next;
      while (next < length_ && IsDigit(text_[next], hex)) ++next;
      return next > first && next < length_ && text_[next] == ';';
    }
    if (next >= length_ || !IsNameStart(text_[next])) return false;
    while (next < length_ && IsNameChar(text_[next])) ++next;
    return next < length_ && text_[next] == ';';
  }

  static bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  }
  // Names as XML has them; every byte of a multi-byte UTF-8 character counts.
  static bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }

  bool StartsWith(size_t at, const char* prefix) const {
    const size_t size = strlen(prefix);
    return length_ - at >= size && memcmp(text_ + at, prefix, size) == 0;
  }

  // Past the first `terminator` at or after `at`; NotFound when there is none.
  size_t Past(size_t at, const char* terminator) const {
    const size_t size = strlen(terminator);
    for (; at + size <= length_; ++at) {
      if (memcmp(text_ + at, terminator, size) == 0) return at + size;
    }
    return NotFound;
  }

  const char* const text_;
  const size_t length_;
  int depth_ = 0;
  size_t end_ = NotFound;
  std::vector<size_t> ampersands_;
};

// Whether `text` holds anything but white space.
bool HasContent(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') return true;
  }
  return false;
}

// UTF-16 and UTF-32 texts start with a byte-order mark or hold a NUL byte in their
// first characters.
bool IsAsciiCompatible(const char* body, size_t length) {
  if (length >= 2 && (static_cast<unsigned char>(body[0]) == 0xFE ||
                      static_cast<unsigned char>(body[0]) == 0xFF)) {
    return false;
  }
  return memchr(body, 0, length < 4 ? length : 4) == nullptr;
}

}  // namespace

bool DescriptionMend::Mend(const char* body, size_t length, std::string* mended) {
  if (!IsAsciiCompatible(body, length)) return false;
  Scan scan(body, length);
  if (!scan.Run()) return false;
  const size_t end = scan.End();
  const std::vector<size_t>& ampersands = scan.Ampersands();
  if (ampersands.empty() && !HasContent(body + end, length - end)) return false;
  std::string text;
  text.reserve(end + 4 * ampersands.size());
  size_t from = 0;
  for (size_t ampersand : ampersands) {
    text.append(body + from, ampersand - from);
    text.append("&amp;");
    from = ampersand + 1;
  }
  text.append(body + from, end - from);
  mended->swap(text);
  return true;
}
