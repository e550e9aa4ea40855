#include "tools/tevds/TerminalText.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wchar.h>

namespace {

// The code point of the UTF-8 sequence at text[*at], advancing *at past it; -1 (and
// one byte) for a byte that does not start a valid, shortest sequence.
long NextCodePoint(const std::string& text, size_t* at) {
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  size_t length = lead < 0x80                   ? 1
                  : lead >= 0xC2 && lead < 0xE0 ? 2
                  : lead >= 0xE0 && lead < 0xF0 ? 3
                  : lead >= 0xF0 && lead < 0xF5 ? 4
                                                : 0;
  if (length == 0 || *at + length > text.size()) {
    ++*at;
    return -1;
  }
  long code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[*at + i]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    code = (code << 6) | (next & 0x3F);
  }
  const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
    ++*at;
    return -1;
  }
  *at += length;
  return code;
}

// Characters that make a terminal do something rather than show something: the C0
// and C1 controls, DEL, and the marks, embeddings, overrides and isolates that
// reorder the text after them.
bool IsHidden(long code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x061C || code == 0x200E ||
         code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// wcwidth answers by the calling thread's locale; the tool's texts are UTF-8
// whatever the user's locale says.
int Columns(long code) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return 1;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(code));
  uselocale(previous);
  return columns < 0 ? 1 : columns;
}

}  // namespace

std::string TerminalText::Printable(const std::string& text) {
  std::string printable;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const long code = NextCodePoint(text, &at);
    if (code < 0 || IsHidden(code)) {
      printable += '?';
    } else {
      printable.append(text, start, at - start);
    }
  }
  return printable;
}

size_t TerminalText::Width(const std::string& text) {
  size_t width = 0;
  for (size_t at = 0; at < text.size();) {
    const long code = NextCodePoint(text, &at);
    width += code < 0 ? 1 : static_cast<size_t>(Columns(code));
  }
  return width;
}

std::string TerminalText::PadRight(const std::string& text, size_t width) {
  const size_t used = Width(text);
  return used >= width ? text : text + std::string(width - used, ' ');
}

bool TerminalText::StandardOutputIsCapableTerminal() {
  if (isatty(STDOUT_FILENO) != 1) return false;
  const char* term = getenv("TERM");
  return term != nullptr && *term != '\0' && strcmp(term, "dumb") != 0;
}
