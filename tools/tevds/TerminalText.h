// TerminalText: how device texts (any bytes a device sent) are made safe and
// measured for the terminal.
//
// A device's name may hold control characters, escape sequences, bidirectional
// marks or broken UTF-8: Printable replaces each control character (C0, DEL and
// C1), each mark, embedding, override and isolate that reorders the text after it,
// and each byte that is no part of a valid UTF-8 sequence by '?', so that nothing a
// device sends can break the lines, reach the terminal as a command or reorder
// what is shown. Width counts the columns a
// text takes on a terminal, by wcwidth: two for the wide characters of East Asian
// scripts, none for combining marks.
#ifndef TEVDS_TOOLS_TEVDS_TERMINALTEXT_H_
#define TEVDS_TOOLS_TEVDS_TERMINALTEXT_H_

#include <string>

class TerminalText {
 public:
  static std::string Printable(const std::string& text);
  // The columns of a printable text (see Printable).
  static size_t Width(const std::string& text);
  // `text` and spaces up to `width` columns.
  static std::string PadRight(const std::string& text, size_t width);

  // Whether standard output is a terminal that understands the progress line's
  // control sequences: a terminal whose TERM is set and is not "dumb".
  static bool StandardOutputIsCapableTerminal();
};

#endif  // TEVDS_TOOLS_TEVDS_TERMINALTEXT_H_
